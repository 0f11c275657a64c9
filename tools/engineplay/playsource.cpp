/*
 * Turns a SOURCE argument into the attributes that a template's channel element needs.
 * FromArgument tries the network form first, then the disk form, and takes whatever remains as a
 * path that must exist. ApplyTo then writes the result to an element. The password helpers hand
 * over to dumpnet, which also splits the network argument.
 */
#include "tools/engineplay/playsource.h"

#include "tools/brickdump/diskprobe.h"
#include "tools/brickdump/netprobe.h"

#include <QFileInfo>

namespace {

constexpr int kDefaultPort = 5049;

// "host[:port]" as a template's url: "//host:port", the port always written.
QString deviceUrl(const QString& address)
{
    // "recorder:6000" gives "//recorder:6000" and plain "recorder" gives "//recorder:5049". A port
    // that is no number or is out of range, as in "recorder:70000", gives an empty string, which
    // the caller reports as an error.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !address.contains(QLatin1Char(']'), Qt::CaseSensitive)) {
        bool ok = false;
        const int port = address.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536)
            return QStringLiteral("//%1:%2").arg(address.left(colon)).arg(port);
        return QString();
    }
    return QStringLiteral("//%1:%2").arg(address).arg(kDefaultPort);
}

} // namespace

bool TPlaySource::FromArgument(const QString& argument, TPlaySource& out, QString& error)
{
    // Clears what an earlier call left, such as a login. After a failure the fields may be partly
    // filled, so use them only when the result is true.
    out = TPlaySource();
    if (dumpnet::IsNetSource(argument)) {
        QString address;
        if (!dumpnet::Parts(argument, address, out.login, out.password, error))
            return false;
        out.url = deviceUrl(address);
        if (out.url.isEmpty()) {
            error = QStringLiteral("%1: the port is not a number 1 to 65535").arg(dumpnet::Shown(argument));
            return false;
        }
        out.source = QStringLiteral("vrc3.archive");
        return true;
    }
    if (dumpdisk::IsDiskSource(argument)) {
        out.source = QStringLiteral("disk");
        // Cut at the first colon, so a name may hold colons itself: "disk:A:B" gives "A:B".
        out.url = argument.mid(argument.indexOf(QLatin1Char(':')) + 1);
        if (out.url.isEmpty()) {
            error = QStringLiteral("%1: expected disk:NAME").arg(argument);
            return false;
        }
        return true;
    }
    const QFileInfo info(argument);
    if (!info.exists()) {
        error = QStringLiteral("%1: no such file or folder").arg(argument);
        return false;
    }
    out.source = info.isDir() ? QStringLiteral("directory") : QStringLiteral("file");
    // Made absolute so that the url does not depend on the current folder.
    out.url = info.absoluteFilePath();
    return true;
}

// An empty login or password is not written, so an attribute of that name already on the element
// stays as it was.
void TPlaySource::ApplyTo(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("source"), source);
    element.setAttribute(QStringLiteral("url"), url);
    if (!login.isEmpty())
        element.setAttribute(QStringLiteral("login"), login);
    if (!password.isEmpty())
        element.setAttribute(QStringLiteral("password"), password);
}

namespace playsource {

bool LacksPassword(const QString& argument)
{
    return dumpnet::LacksPassword(argument);
}

QString WithPassword(const QString& argument, const QString& password)
{
    return dumpnet::WithPassword(argument, password);
}

QString Shown(const QString& argument)
{
    return dumpnet::Shown(argument);
}

} // namespace playsource

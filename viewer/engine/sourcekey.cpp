/*
 * Reads a channel element into a source key, and turns such a key into the loader's configuration.
 * FromElement checks the attributes alone, while FromKey also looks for the file on disk and
 * extracts the recorder's address, so a key that was read without error can still be refused
 * there. Both return false with a text in `error` on failure.
 */
#include "viewer/engine/sourcekey.h"

#include "viewer/engine/enginesource.h"
#include "viewer/engine/sourceconfig.h"

#include <QFileInfo>
#include <QUrl>

namespace sourceconfig {

namespace {

// "host", "host:port" or a URL with a host (templates write "//host:port"): the address the
// recorder readers connect to.
QString addressOf(const QString& url)
{
    const QString text = url.trimmed();
    // Only text with "//" goes through QUrl, which would take the host of a plain "host:8080" for
    // a scheme.
    if (text.contains(QLatin1String("//"))) {
        const QUrl parsed(text);
        if (parsed.host().isEmpty())
            return {};
        // port() is -1 when the URL names none: "//cam:8080" gives "cam:8080", "//cam" just "cam";
        // any path or user part is dropped.
        return parsed.port() > 0 ? QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port())
                                 : parsed.host();
    }
    return text;
}

} // namespace

bool FromKey(const TEngineSourceKey& key, TBrickConfig& c, QString& error)
{
    if (key.source == QLatin1String("file") || key.source == QLatin1String("directory")) {
        // exists() holds for files and folders alike, so "file" and "directory" are
        // interchangeable here.
        if (key.url.isEmpty() || !QFileInfo::exists(key.url)) {
            error = QStringLiteral("%1: no such file or folder").arg(key.url);
            return false;
        }
        Folder(key.url, c);
        return true;
    }
    if (key.source == QLatin1String("disk")) {
        if (key.url.isEmpty()) {
            error = QStringLiteral("a disk source names no disk");
            return false;
        }
        Disk(key.url, c);
        return true;
    }
    const bool archive = key.source == QLatin1String("vrc3.archive");
    if (archive || key.source == QLatin1String("vrc3.online")) {
        const QString address = addressOf(key.url);
        if (address.isEmpty()) {
            error = QStringLiteral("%1: no recorder address").arg(key.url);
            return false;
        }
        Recorder(!archive, address, key.login, key.password, c);
        return true;
    }
    error = QStringLiteral("unknown source \"%1\"").arg(key.source);
    return false;
}

} // namespace sourceconfig

bool TEngineSourceKey::FromElement(const QDomElement& element, TEngineSourceKey& key, QString& error)
{
    if (element.isNull()) {
        error = QStringLiteral("no channel element");
        return false;
    }
    // Filled apart from `key`, so that a failure leaves the caller's key unchanged.
    TEngineSourceKey k;
    k.source = element.attribute(QStringLiteral("source")).trimmed();
    k.url = element.attribute(QStringLiteral("url"));
    k.login = element.attribute(QStringLiteral("login"));
    k.password = element.attribute(QStringLiteral("password"));
    // These words must match the ones FromKey compares with; a new kind of source belongs in both.
    static const char* const kKnown[] = {"file", "directory", "disk", "vrc3.archive", "vrc3.online"};
    bool known = false;
    for (const char* name : kKnown)
        known = known || k.source == QLatin1String(name);
    if (!known) {
        error = k.source.isEmpty() ? QStringLiteral("the channel names no source")
                                   : QStringLiteral("unknown source \"%1\"").arg(k.source);
        return false;
    }
    if (k.url.isEmpty()) {
        error = QStringLiteral("the %1 source has no url").arg(k.source);
        return false;
    }
    key = k;
    return true;
}

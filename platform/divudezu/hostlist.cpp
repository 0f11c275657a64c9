/*
 * Reads and checks recorder addresses. The list text is cut into lines and fields, and a line
 * enters the result only if its address passes the character check and is new. A separate step
 * splits an address into host and port. The functions keep no state between calls, and unusable
 * input is dropped or gives no value.
 */
#include "platform/divudezu/hostlist.h"

#include <QSet>

namespace hostlist {

bool isAcceptableAddress(const QByteArray& address)
{
    // With at most 511 bytes, an address and its ending zero fit the 512-byte address field of a
    // host record.
    if (address.isEmpty() || address.size() > 511)
        return false;
    for (char c : address) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']' || c == '%';
        if (!ok)
            return false;
    }
    return true;
}

QList<cListedHost> parse(const QByteArray& text)
{
    QList<cListedHost> hosts;
    QSet<QString> seen;
    for (const QByteArray& raw : text.split('\n')) {
        // Trimming also takes off the carriage return of a CRLF line end.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(';');
        const QByteArray address = fields.value(0).trimmed();
        if (!isAcceptableAddress(address))
            continue;
        cListedHost host;
        host.address = QString::fromLatin1(address);
        host.name = QString::fromUtf8(fields.value(1).trimmed());
        host.type = fields.value(2).trimmed();
        const QString key = host.address.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        hosts.append(host);
        if (hosts.size() >= kMaxHosts)
            break;
    }
    return hosts;
}

QByteArray line(const QString& address)
{
    return address.toLatin1() + '\n';
}

std::optional<Target> target(const QString& address)
{
    Target t;
    QString portText;
    if (address.startsWith(QLatin1Char('['))) {
        // For "[fe80::1]:6000" the bracket is found at 8, the host becomes "fe80::1" and the port
        // text "6000".
        const qsizetype close = address.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        t.host = address.mid(1, close - 1);
        const QString rest = address.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = rest.mid(1);
        }
    } else if (address.count(QLatin1Char(':')) == 1) {
        t.host = address.section(QLatin1Char(':'), 0, 0);
        portText = address.section(QLatin1Char(':'), 1);
    } else {
        t.host = address; // a name, an IPv4 address or a bare IPv6 address
    }
    // While the port text is null, the default in Target stays.
    if (!portText.isNull()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        // The range is checked before the narrowing below, where 65536 would turn into 0.
        if (!ok || port == 0 || port > 65535)
            return std::nullopt;
        t.port = quint16(port);
    }
    if (t.host.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace hostlist

/*
 * Parses a datagram into a record only when its sender matches one of the listed recorders.
 */
#include "apps/parking/link/datagramfilter.h"

std::optional<OnLineRecord> acceptDatagram(QByteArrayView datagram, const QHostAddress& sender,
                                           const QStringList& recorders)
{
    bool known = false;
    for (const QString& recorder : recorders) {
        const QHostAddress address(recorder.trimmed());
        // Tolerant conversion lets an IPv4 address match its IPv4-mapped IPv6 form.
        if (!address.isNull() && address.isEqual(sender, QHostAddress::TolerantConversion)) {
            known = true;
            break;
        }
    }
    if (!known)
        return std::nullopt;
    return OnLineRecord::fromBytes(datagram);
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A recorder the service knows, as its list file names it.
struct cListedHost
{
    QString address; // host name or IP address, optionally ":" and a port
    QString name;
    QByteArray type; // device type string, such as "type:Karn,ver:32"
};

// The list file: one recorder per line, "address[;name[;type]]", fields trimmed; blank lines and
// lines beginning with "#" are skipped, and so are lines whose address is not acceptable. Later
// lines with an address already listed (compared without case) are dropped.
namespace hostlist {

constexpr int kMaxHosts = 1024;

// An address is 1 to 511 bytes of letters, digits and ".-_:[]%".
bool isAcceptableAddress(const QByteArray& address);
QList<cListedHost> parse(const QByteArray& text);
// The line that lists a bare address.
QByteArray line(const QString& address);

// Host and port of a recorder address; the port is 5049 when none is given.
struct Target
{
    QString host;
    quint16 port = 5049;
};
std::optional<Target> target(const QString& address);

} // namespace hostlist

#pragma once

#include "tools/brickdump/player.h"

#include <QString>

#include <vector>

class CBrick;
class cWorkerThreadReceiver;

// "net:<login:password@host[:port]>" names a networked recorder, read by the network archive
// reader plug-in. The password is given in the clear and travels as its digest; the reader's
// login requests are answered with it, and every channel is enabled.
namespace dumpnet {

bool IsNetSource(const QString& source);

// Where the password of "net:LOGIN@HOST[:PORT]" comes from when the source leaves it out: this
// environment variable, or else the first line of standard input. Either keeps it out of the
// process list, where any user can read a command line.
inline constexpr const char* kPasswordVariable = "BRICKDUMP_PASSWORD";

// A net: source that names a login but no password.
bool LacksPassword(const QString& source);
// The source with the password put in after the login.
QString WithPassword(const QString& source, const QString& password);

// The source as messages may show it: a recorder's password becomes "***".
QString Shown(const QString& source);

// The recorder's address ("host[:port]"), the login and the digest of the password (32 lower-case
// hexadecimal digits); false, with the error, when the source is malformed.
bool Parts(const QString& source, QString& address, QString& login, QString& digest, QString& error);

// The words, the address and the login of a source brick's configuration for the recorder;
// false, with the error, when the source is malformed.
bool SourceConfig(const QString& source, TBrickConfig& config, QString& error);

// The network reader for the source through the brick loader, with the brick that answers its
// login requests; null, with the error, when the source is malformed or no plug-in builds one.
// The bricks go into `made`.
CBrick* CreateReader(cWorkerThreadReceiver* queue, const QString& source, std::vector<CBrick*>& made,
                     QString& error);

// The recorder's time range from its file list, and the header of its first file through the
// parser plug-in. The bricks go into `made`.
bool Probe(cWorkerThreadReceiver* queue, const QString& source, int timeoutMs, std::vector<CBrick*>& made,
           TDumpProbe& probe, QString& error);

} // namespace dumpnet

#pragma once

#include "bricks/readers/net/requests.h"

#include <QByteArray>
#include <QString>

#include <bitset>
#include <cstdint>

// The text side of the recorder protocol: addresses, the login, the argument formats and every
// command line the readers write.
namespace netproto {

inline constexpr int kDefaultPort = 5049;

// A host with ":5049" appended when the text holds no colon.
QString withDefaultPort(const QString& address);

// "login:password" split at its first colon; both empty when there is none.
struct TLoginPair
{
    QString login;
    QString password;
};
TLoginPair splitLogin(const QString& text);

// "LOGIN=<login>\r\nPASS=<digest>\r\n" in UTF-8, without a terminating zero.
QByteArray loginText(const QString& login, const QString& passwordDigest);

// Day, month, year, hours, minutes and seconds in UTC of a millisecond time ("05/03/2013,14:07:09");
// milliseconds are dropped. A time that cannot be converted falls back to time 0; should that
// fail too the text is empty and `logLine` (when given) receives the line for the debug log.
QByteArray timeText(uint64_t ms, QString* logLine = nullptr);
// 16 upper-case hexadecimal digits, high word first.
QByteArray indexText(uint64_t position);
// Two upper-case hexadecimal digits; numbers above 255 are written "FF".
QByteArray channelText(int64_t channel);

// "DISABLE_ALL\r\n" and one "ENABLE_%02X\r\n" per enabled channel in ascending order.
QByteArray channelSelection(const std::bitset<256>& enabled);

// The command line(s) of a request; `logLine` as for timeText.
QByteArray requestText(const TNetRequest& request, QString* logLine = nullptr);

// "PTZ_%1_%2_%3\r\n" with the three numbers in decimal.
QByteArray ptzText(int32_t a, int32_t b, int32_t c);

} // namespace netproto

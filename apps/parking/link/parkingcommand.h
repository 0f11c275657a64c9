#pragma once

#include <QString>

// The one-byte commands of the parking port, each sent on a connection of its own.
namespace parkingcommand {

inline constexpr char kKeepAlive = char(0xFF);
inline constexpr char kOpenBarrier = char(0xFD);
inline constexpr char kReloadAccessBase = char(0xEF);
inline constexpr int kConnectTimeoutMs = 3000;

// Connects to the address on the parking port, writes the byte, flushes and closes. On failure
// returns false with the socket's error text.
bool send(const QString& address, char command, QString* error = nullptr, int timeoutMs = kConnectTimeoutMs);

} // namespace parkingcommand

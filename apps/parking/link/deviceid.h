#pragma once

#include <QString>

#include <functional>

// Reads a recorder's identifier, the key "common/deviceid" of its "/etc/streams.ini", over the
// file-transfer port. Attempts start while less than totalMs have passed since the first one,
// with pauseMs between failed attempts; giveUp() ends the attempts early.
struct DeviceIdRetry
{
    int totalMs = 10000;
    int pauseMs = 0;
    std::function<bool()> giveUp;
    // How a pause is spent (a cancellable wait); a plain sleep when not given.
    std::function<void(int ms)> pause;
};

inline constexpr char kRecorderSettingsPath[] = "/etc/streams.ini";

QString readDeviceId(const QString& address, const QString& fallback, const DeviceIdRetry& retry);

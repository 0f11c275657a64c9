#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// The argument formats of the commands, read back: times "dd/mm/yyyy,hh:mm:ss" in UTC (seconds),
// 16-digit hexadecimal positions, two-digit hexadecimal channels.
std::optional<int64_t> parseTime(const QByteArray& text);
std::optional<uint64_t> parseIndex(const QByteArray& text);
std::optional<int> parseChannel(const QByteArray& text);

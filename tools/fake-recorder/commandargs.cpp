/*
 * Turns command arguments into numbers and returns an empty result for text that does not parse,
 * so callers can tell it from a real zero.
 */
#include "tools/fake-recorder/commandargs.h"

#include <QDateTime>

#include <cstdio>

std::optional<int64_t> parseTime(const QByteArray& text)
{
    int d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The final %c catches anything after the seconds: "01/02/2024,03:04:05x" converts seven
    // fields, not six, and is refused.
    if (std::sscanf(text.constData(), "%2d/%2d/%4d,%2d:%2d:%2d%c", &d, &mo, &y, &h, &mi, &s, &tail) != 6)
        return std::nullopt;
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

std::optional<uint64_t> parseIndex(const QByteArray& text)
{
    bool ok = false;
    const uint64_t v = text.toULongLong(&ok, 16);
    // The length is checked too, since "14" alone would also parse as hexadecimal.
    if (!ok || text.size() != 16)
        return std::nullopt;
    return v;
}

std::optional<int> parseChannel(const QByteArray& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 16);
    if (!ok || text.size() != 2)
        return std::nullopt;
    return v;
}

/*
 * Builds the command lines the readers write to a recorder and takes apart or completes the
 * address and login texts. requestText picks the command by the kind of request and fills in its
 * arguments with timeText, indexText and channelText, which share the bounded helper format. The
 * functions keep no state between calls, and a time that cannot be written is reported through the
 * caller's logLine.
 */
#include "bricks/readers/net/commandtext.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace netproto {

QString withDefaultPort(const QString& address)
{
    if (address.contains(QLatin1Char(':')))
        return address;
    return address + QStringLiteral(":%1").arg(kDefaultPort);
}

TLoginPair splitLogin(const QString& text)
{
    // Only the first colon separates, so the password may hold others: "a:b:c" gives login "a" and
    // password "b:c".
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    return {text.left(colon), text.mid(colon + 1)};
}

QByteArray loginText(const QString& login, const QString& passwordDigest)
{
    return "LOGIN=" + login.toUtf8() + "\r\nPASS=" + passwordDigest.toUtf8() + "\r\n";
}

namespace {

QByteArray format(const char* pattern, ...)
{
    char text[64];
    va_list args;
    va_start(args, pattern);
    const int n = std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so it is cut to the 63 characters
    // that fit before the terminating zero. A negative result means a formatting error and gives
    // an empty array.
    return n < 0 ? QByteArray() : QByteArray(text, std::min<int>(n, int(sizeof text) - 1));
}

bool utcParts(int64_t seconds, std::tm& out)
{
    const std::time_t t = std::time_t(seconds);
    // Where time_t is narrower than 64 bits, a large value changes in the cast; comparing it back
    // rejects it instead of writing a wrong date.
    if (int64_t(t) != seconds)
        return false;
    return gmtime_r(&t, &out) != nullptr;
}

} // namespace

QByteArray timeText(uint64_t ms, QString* logLine)
{
    const uint64_t seconds = ms / 1000;
    std::tm parts{};
    bool ok = seconds <= uint64_t(INT64_MAX) && utcParts(int64_t(seconds), parts);
    if (!ok)
        ok = utcParts(0, parts);
    if (!ok) {
        if (logLine)
            *logLine = QString::asprintf("!!! invalid time value %x%x->%x", unsigned(seconds >> 32),
                                         unsigned(seconds & 0xFFFFFFFFu), 0u);
        return {};
    }
    // tm_mon counts from 0 and tm_year from 1900: March 2013 is held as 2 and 113 and written as
    // 03 and 2013.
    return format("%02d/%02d/%04d,%02d:%02d:%02d", parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
}

QByteArray indexText(uint64_t position)
{
    // The two halves are printed apart because %X takes an unsigned int. Position 0x100000002
    // becomes "0000000100000002".
    return format("%08X%08X", unsigned(position >> 32), unsigned(position & 0xFFFFFFFFu));
}

QByteArray channelText(int64_t channel)
{
    // Negative numbers become "FF" as well. Without the check, -1 would print as eight digits and
    // break the two-digit field.
    if (channel > 255 || channel < 0)
        return "FF";
    return format("%02X", unsigned(channel));
}

QByteArray channelSelection(const std::bitset<256>& enabled)
{
    QByteArray out = "DISABLE_ALL\r\n";
    for (int c = 0; c < 256; ++c)
        if (enabled[size_t(c)])
            out += "ENABLE_" + channelText(c) + "\r\n";
    return out;
}

QByteArray requestText(const TNetRequest& r, QString* logLine)
{
    switch (r.kind) {
    case eRequest::StartStop:
        return "GET_START_STOP\r\n";
    case eRequest::FileList:
        return "GET_FILE_LIST\r\n";
    case eRequest::IndexState:
        return "GET_FILE_LIST_STATE\r\n";
    case eRequest::ChunkAtTime:
        return "GET_TIME_" + timeText(r.first, logLine) + "\r\n";
    case eRequest::PreviewAtTime:
        return "GOTO_TIME_" + timeText(r.first, logLine) + "\r\n";
    case eRequest::ChunkByIndex:
        return "GET_INDEX_" + indexText(r.first) + "\r\n";
    case eRequest::GotoIndex:
        return "GOTO_INDEX_" + indexText(r.first) + "\r\n";
    case eRequest::ChunkBeforeIndex:
        return "GET_PREV_INDEX_" + indexText(r.first) + "\r\n";
    case eRequest::Activity:
        // The answer depends on the enabled channels, so the selection goes out in the same text
        // ahead of the query. Each time holds a comma itself, which gives five comma-separated
        // fields after GET_ACTIV_. If both times fail, logLine keeps one message, as both calls
        // assign to it.
        return "DISABLE_ALL\r\nENABLE_" + channelText(r.channel) + "\r\nGET_ACTIV_" +
               timeText(r.first, logLine) + "," + timeText(r.second, logLine) + "," +
               QByteArray::number(r.cells) + "\r\n";
    case eRequest::Events:
        return "GET_ALL_EVENTS_" + timeText(r.first, logLine) + "," + timeText(r.second, logLine) + "\r\n";
    case eRequest::SafeModeOn:
        return "SAFE_MODE_ON\r\n";
    case eRequest::SafeModeOff:
        return "SAFE_MODE_OFF\r\n";
    }
    return {};
}

QByteArray ptzText(int32_t a, int32_t b, int32_t c)
{
    return "PTZ_" + QByteArray::number(a) + "_" + QByteArray::number(b) + "_" + QByteArray::number(c) +
           "\r\n";
}

const char* requestName(eRequest kind)
{
    switch (kind) {
    case eRequest::StartStop:
        return "start and stop";
    case eRequest::FileList:
        return "file list";
    case eRequest::IndexState:
        return "indexing state";
    case eRequest::ChunkAtTime:
        return "chunk at a time";
    case eRequest::PreviewAtTime:
        return "preview at a time";
    case eRequest::ChunkByIndex:
        return "chunk by index";
    case eRequest::GotoIndex:
        return "go to index";
    case eRequest::ChunkBeforeIndex:
        return "chunk before an index";
    case eRequest::Activity:
        return "activity";
    case eRequest::Events:
        return "events";
    case eRequest::SafeModeOn:
        return "safe mode on";
    case eRequest::SafeModeOff:
        return "safe mode off";
    }
    return "unknown";
}

} // namespace netproto

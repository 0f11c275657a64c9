#pragma once

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>

// The records of an archive's chunk index as the index keeps them and as the ".id3" (tag), ".evt"
// (event) and ".hdr" files hold them. The recorder disk's own tag and event files use the same
// records, so their byte forms live in small codecs of their own (id3codec.h, evtcodec.h,
// hdrcodec.h).

// Activity of one channel in one chunk.
struct TActivityPair
{
    uint8_t channel = 0;
    uint8_t level = 0; // 0 to 62
};

// One chunk: the stretch of an archive file from one index block to the next header or index
// block. The same fields, in the same order, are the 24-byte record of a tag file.
struct TIndexChunk
{
    static constexpr int kMaxPairs = 6;
    static constexpr uint8_t kListsItems = 0x80; // flags: the index block's item count is not 0

    uint8_t flags = 0;
    uint8_t pairCount = 0;   // pairs in use; a larger count read from a file is taken as 6
    uint16_t offsetHigh = 0; // bits 32 to 47 of the index block's file offset
    uint32_t time = 0;       // the index block's time, seconds
    uint32_t offsetLow = 0;  // bits 0 to 31 of the index block's file offset
    std::array<TActivityPair, kMaxPairs> pairs{};

    uint64_t offset() const { return uint64_t(offsetHigh) << 32 | offsetLow; }
    void setOffset(uint64_t offset)
    {
        offsetLow = uint32_t(offset);
        offsetHigh = uint16_t(offset >> 32);
    }
    int usedPairs() const { return pairCount < kMaxPairs ? pairCount : kMaxPairs; }
    // The channel's level masked to six bits, or -1 when the chunk has no pair for it.
    int levelOf(uint32_t channel) const
    {
        for (int i = 0; i < usedPairs(); ++i)
            if (pairs[i].channel == channel)
                return pairs[i].level & 63;
        return -1;
    }
    // Keeps the larger level of a channel already present; a seventh channel is dropped.
    void addActivity(uint8_t channel, uint8_t level)
    {
        for (int i = 0; i < usedPairs(); ++i) {
            if (pairs[i].channel == channel) {
                if (level > pairs[i].level)
                    pairs[i].level = level;
                return;
            }
        }
        if (pairCount < kMaxPairs)
            pairs[pairCount++] = {channel, level};
    }
};

// One event text: the channel it came on and its bytes without the terminating NUL.
struct TIndexText
{
    uint8_t channel = 0;
    QByteArray text;
};

// The event texts of one chunk.
struct TIndexEvent
{
    uint32_t time = 0;   // the chunk's time, seconds
    uint32_t offset = 0; // bits 0 to 31 of the chunk's index block offset
    uint8_t count = 0;   // texts
    QList<TIndexText> texts;
};

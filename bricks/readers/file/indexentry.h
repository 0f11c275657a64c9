#pragma once

#include "bricks/readers/file/indexrecords.h"

#include <QList>
#include <QString>
#include <QVector>

#include <array>
#include <cstdint>

// What the index knows of one archive file.
struct TIndexEntry
{
    QString fileName;                   // path of the archive file
    QString id3Path;                    // its ".id3" cache file
    QVector<quint64> headerOffsets;     // header blocks, in file order
    QVector<TIndexChunk> chunks;        // one per index block, in file order
    QList<TIndexEvent> events;          // grouped by chunk
    uint32_t start = 0xFFFFFFFF;        // seconds
    uint32_t lastChunk = 0;             // start of the latest chunk (cache loading, raw scan)
    uint32_t end = 0;                   // seconds
    uint32_t step = 0;                  // typical distance of chunk starts (cache loading only)
    std::array<uint8_t, 32> channels{}; // channel c is bit c % 8 of byte c / 8
    // Offsets of all header and index blocks in ascending order, closed by the end bound.
    QVector<quint64> recordOffsets;
    bool summaryOnly = false; // known only from a quick scan

    // Clears what a new entry rebuilds; the file name, cache name, last chunk and summary flag stay.
    void reset()
    {
        headerOffsets.clear();
        chunks.clear();
        events.clear();
        recordOffsets.clear();
        channels.fill(0);
        start = 0xFFFFFFFF;
        end = 0;
        step = 0;
    }
    void setChannel(uint8_t c) { channels[c / 8] |= uint8_t(1u << (c % 8)); }
    bool hasChannel(uint8_t c) const { return (channels[c / 8] >> (c % 8)) & 1; }
};

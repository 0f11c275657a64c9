#pragma once

#include "bricks/messages/container/format.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

// The archive a simulated recorder serves: archive files read once, cut into their chunks, and
// every answer of the archive and event services built from them.
class cRecorderArchive
{
public:
    struct TRecord
    {
        qsizetype offset = 0; // in the file's bytes
        qsizetype size = 0;
        uint8_t channel = 0;
        uint8_t flags = 0;
        bool video = false;
        uint16_t timeOffset = 0; // ms, from the video head
    };
    struct TChunk
    {
        uint32_t time = 0; // seconds
        qsizetype indexOffset = 0;
        qsizetype indexSize = 0;
        std::vector<TRecord> records;
    };
    struct TEvent
    {
        uint32_t time = 0; // seconds: the start of the chunk that holds it
        uint8_t channel = 0;
        QByteArray text;
    };
    struct TFile
    {
        uint32_t number = 0;
        QString path;
        QByteArray bytes;
        QByteArray header; // the header block as it stands in the file
        std::vector<TChunk> chunks;
        uint32_t cameras = 0; // bit c: a video channel c below 32
        QList<TEvent> events;
    };
    // Where an answer's chunk lies: a file (index into files()) and a chunk number.
    struct TPlace
    {
        int file = 0;
        uint32_t chunk = 0;
    };

    // Files are numbered from 1 in the order given.
    bool load(const QStringList& paths, QString& error);
    bool addFile(const QString& path, const QByteArray& bytes, QString& error);

    const std::vector<TFile>& files() const { return mFiles; }
    bool empty() const { return mFiles.empty(); }

    // The answers of the archive service.
    QByteArray startStop() const;
    QByteArray fileList() const;
    QByteArray chunkAnswer(TPlace place, const std::bitset<256>& enabled, bool preview = false) const;
    // No chunk there: an answer of the same shape whose chunk has no records.
    QByteArray emptyAnswer(uint32_t time, uint64_t position) const;
    // The chunk that holds the time, else the first one after it.
    std::optional<TPlace> atTime(uint32_t seconds) const;
    // The chunk of a position; past the end of a file, the first chunk of the next.
    std::optional<TPlace> atIndex(uint64_t position) const;
    std::optional<TPlace> beforeIndex(uint64_t position) const;
    // Times to give the empty answers of positions with no chunk.
    uint32_t timeAfterEnd(uint64_t position) const;
    uint32_t timeBeforeStart(uint64_t position) const;
    uint64_t positionOf(TPlace place) const;

    // The answers of the event service.
    QByteArray activity(int channel, uint64_t fromMs, uint64_t toMs, int cells) const;
    QByteArray events(uint64_t fromMs, uint64_t toMs) const;

    // The live stream: the first file's header, then its chunks over and over.
    QByteArray liveHeader() const;
    // Chunk k of the endless stream, its index block's time replaced.
    QByteArray liveChunk(uint64_t k, uint32_t time) const;

private:
    int fileByNumber(uint32_t number) const;

    std::vector<TFile> mFiles;
};

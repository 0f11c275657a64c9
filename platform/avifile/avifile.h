#pragma once

#include "platform/avifile/aviformats.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <vector>

namespace avifile {

// A RIFF AVI file written front to back: streams are declared first, then chunks are appended at
// stream positions (a picture stream counts one unit per chunk, a sampled stream its samples).
// Positions skipped in a picture stream get zero-length chunks and index entries, so readers place
// every written chunk at its own position. Every stream carries a super index; each RIFF segment
// ends its "movi" list with a standard index per stream, and the first segment also with "idx1".
// When a segment would grow past the RIFF limit the file goes on in "AVIX" segments.
class cAviFile
{
public:
    static constexpr qint64 kRiffLimit = qint64(1) << 30;
    static constexpr int kMaxSegments = 256;    // entries of each super index
    static constexpr qsizetype kMaxFormat = 4096; // bytes of a stream format
    static constexpr int kMaxStreams = 10;
    static constexpr qint64 kMaxGap = 1 << 20; // positions one write may skip

    explicit cAviFile(qint64 riffLimit = kRiffLimit);
    ~cAviFile();
    cAviFile(const cAviFile&) = delete;
    cAviFile& operator=(const cAviFile&) = delete;

    // Creates (or truncates) the file.
    bool open(const QString& path);
    bool isOpen() const { return mFile.isOpen(); }
    // The new stream's number, or -1 once chunks have been written or with too many streams.
    int addStream(const TAviStreamHeader& header);
    bool setFormat(int stream, const QByteArray& format);
    // Appends one chunk at `position`; false when the position lies before the stream's end, the
    // data does not fit the stream, or the file cannot be written.
    bool write(int stream, qint64 position, QByteArrayView data, bool keyFrame);
    // Units written to the stream so far (the next free position).
    qint64 length(int stream) const;
    int segments() const { return int(mSegment) + (mMoviStarted ? 1 : 0); }
    // Writes the indexes and headers; the file is complete afterwards.
    bool close();
    QString errorString() const { return mError; }

private:
    struct TEntry
    {
        qint64 dataOffset; // of the chunk's bytes, after its 8-byte head
        uint32_t size;
        bool key;
    };
    struct TSuperEntry
    {
        qint64 offset;
        uint32_t size;
        uint32_t duration;
    };
    struct TStream
    {
        TAviStreamHeader header;
        QByteArray format;
        uint32_t chunkId = 0;
        qint64 length = 0;         // units in the whole file
        qint64 segmentUnits = 0;   // units in the current segment
        qint64 firstSegmentUnits = 0;
        uint32_t maxChunk = 0;
        std::vector<TEntry> entries; // of the current segment
        std::vector<TSuperEntry> super;
    };
    struct TOldIndexEntry
    {
        uint32_t id;
        uint32_t flags;
        uint32_t offset; // from the "movi" type word
        uint32_t size;
    };

    bool fail(const QString& text);
    bool writeBytes(QByteArrayView bytes);
    bool startMovi();
    bool startSegment();
    bool finishSegment();
    bool writeChunk(TStream& s, QByteArrayView data, bool key, qint64 units);
    qint64 indexBytesAfter(int extraEntries) const;
    qint64 headerReserve() const;
    QByteArray headerList() const;
    bool patchU32At(qint64 at, uint32_t value);

    QFile mFile;
    QString mError;
    qint64 mLimit;
    std::vector<TStream> mStreams;
    std::vector<TOldIndexEntry> mOldIndex; // first segment only
    bool mMoviStarted = false;
    bool mClosed = false;
    qint64 mSegment = 0;     // number of the current segment
    qint64 mRiffStart = 0;   // offset of the current "RIFF"
    qint64 mMoviStart = 0;   // offset of the current movi list's type word
    qint64 mPos = 0;
};

} // namespace avifile

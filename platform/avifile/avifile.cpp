/*
 * Streams the chunks of several tracks into one RIFF file and keeps their indexes in memory until
 * the current segment ends. The first write or the close freezes the stream list and reserves a
 * zeroed header area, because header sizes depend on the number of streams. Each chunk then goes
 * through writeChunk, which first checks whether chunk and pending indexes still fit the segment,
 * and if not finishes it and starts another. Closing ends the last segment and seeks back to fill
 * the reserved area. Appends advance mPos, while patches return to it, and the first error text is
 * kept for the final result.
 */
#include "platform/avifile/avifile.h"

#include "platform/avifile/riffbytes.h"

#include <QCoreApplication>

namespace avifile {

namespace {

constexpr uint32_t kIndexKeyFrame = 0x10;      // "idx1" flag
constexpr uint32_t kHasIndex = 0x10;           // "avih" flag
constexpr uint32_t kNotKeyFrame = 0x80000000u; // standard index size bit
// Fixed size for the full number of segments, so the header area can be reserved before the number
// of segments is known.
constexpr qsizetype kSuperIndexBody = 24 + 16 * cAviFile::kMaxSegments;
constexpr qsizetype kDmlhBody = 248;
constexpr qint64 kSilenceChunk = 1 << 20;

QString tr(const char* text)
{
    return QCoreApplication::translate("cAviFile", text);
}

uint32_t chunkIdOf(int number, eStreamKind kind)
{
    // The rows follow the order of eStreamKind, which indexes them. The first character goes into
    // the lowest byte: video stream 0 gives "00dc", sound stream 1 gives "01wb".
    const char suffix[3][3] = {"dc", "wb", "tx"};
    const char* s = suffix[int(kind)];
    return uint32_t('0' + number / 10) | uint32_t('0' + number % 10) << 8 | uint32_t(uint8_t(s[0])) << 16 |
           uint32_t(uint8_t(s[1])) << 24;
}

uint32_t indexIdOf(int number)
{
    // Adds the digits to the two '0' characters in the upper bytes, so stream 3 gives "ix03".
    return fourcc("ix00") + ((uint32_t(number / 10) << 16) | (uint32_t(number % 10) << 24));
}

// Width and height of a bitmap header, 0 when the format is none.
void bitmapSize(const QByteArray& format, uint32_t& width, uint32_t& height)
{
    width = height = 0;
    if (format.size() < 12)
        return;
    auto u32 = [&](int at) {
        return uint32_t(uint8_t(format[at])) | uint32_t(uint8_t(format[at + 1])) << 8 |
               uint32_t(uint8_t(format[at + 2])) << 16 | uint32_t(uint8_t(format[at + 3])) << 24;
    };
    width = u32(4);
    const int32_t h = int32_t(u32(8));
    // A negative height marks top-down rows, and only its magnitude is wanted. Widening to 64 bits
    // first keeps the negation of the smallest 32-bit value defined.
    height = uint32_t(h < 0 ? -qint64(h) : h);
}

} // namespace

cAviFile::cAviFile(qint64 riffLimit) : mLimit(riffLimit) {}

cAviFile::~cAviFile()
{
    // The result is dropped here, so a caller who needs to know whether the file is complete calls
    // close() itself.
    if (mFile.isOpen())
        close();
}

bool cAviFile::fail(const QString& text)
{
    // Later failures are often consequences of the first one, so only the first text is kept. It
    // also makes close() report failure.
    if (mError.isEmpty())
        mError = text;
    return false;
}

bool cAviFile::open(const QString& path)
{
    mFile.setFileName(path);
    if (!mFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(tr("Can't create \"%1\"").arg(path));
    return true;
}

int cAviFile::addStream(const TAviStreamHeader& header)
{
    // The header area is sized from the stream count when the movi list starts, so no stream can
    // join after that.
    if (mMoviStarted || int(mStreams.size()) >= kMaxStreams)
        return -1;
    TStream s;
    s.header = header;
    s.chunkId = chunkIdOf(int(mStreams.size()), header.kind);
    mStreams.push_back(std::move(s));
    return int(mStreams.size()) - 1;
}

bool cAviFile::setFormat(int stream, const QByteArray& format)
{
    if (stream < 0 || stream >= int(mStreams.size()) || format.size() > kMaxFormat)
        return false;
    // The format reaches the file only in close(), so it may still be set after chunks have been
    // written. The size limit is what headerReserve() allows for each stream.
    mStreams[stream].format = format;
    return true;
}

qint64 cAviFile::length(int stream) const
{
    return stream >= 0 && stream < int(mStreams.size()) ? mStreams[stream].length : 0;
}

bool cAviFile::writeBytes(QByteArrayView bytes)
{
    if (mFile.write(bytes.data(), bytes.size()) != bytes.size())
        return fail(tr("Can't write \"%1\": %2").arg(mFile.fileName(), mFile.errorString()));
    mPos += bytes.size();
    return true;
}

bool cAviFile::patchU32At(qint64 at, uint32_t value)
{
    // Appending relies on the file position being mPos, so the patch goes back there afterwards.
    const qint64 back = mPos;
    QByteArray b;
    putU32(b, value);
    if (!mFile.seek(at) || mFile.write(b) != 4 || !mFile.seek(back))
        return fail(tr("Can't write \"%1\": %2").arg(mFile.fileName(), mFile.errorString()));
    return true;
}

qint64 cAviFile::headerReserve() const
{
    // Counts list heads as 12 bytes and chunk heads as 8, with each format at its maximum. The
    // fixed part is 344 bytes and a stream adds 8308, so one stream reserves 344 + 8308 + 8 = 8660
    // bytes. A change to the layout in headerList() must be matched here.
    qint64 size = 12 + 8 + 56 + 12 + 8 + kDmlhBody;
    for (std::size_t i = 0; i < mStreams.size(); ++i)
        size += 12 + 8 + 56 + 8 + kMaxFormat + 8 + kSuperIndexBody;
    return size + 8; // room for the closing JUNK head
}

bool cAviFile::startMovi()
{
    if (mMoviStarted)
        return true;
    if (!mFile.isOpen())
        return fail(tr("The file is not open"));
    mMoviStarted = true;
    QByteArray head;
    putU32(head, fourcc("RIFF"));
    putU32(head, 0);
    putU32(head, fourcc("AVI "));
    head.append(QByteArray(headerReserve(), '\0')); // the header list, written at close
    if (!writeBytes(head))
        return false;
    mRiffStart = 0;
    QByteArray movi;
    putU32(movi, fourcc("LIST"));
    putU32(movi, 0);
    putU32(movi, fourcc("movi"));
    // Points past "LIST" and its size to the "movi" word. With one stream the list begins at 12 +
    // 8660 = 8672, so this is 8680.
    mMoviStart = mPos + 8;
    return writeBytes(movi);
}

bool cAviFile::startSegment()
{
    ++mSegment;
    mRiffStart = mPos;
    QByteArray head;
    putU32(head, fourcc("RIFF"));
    putU32(head, 0);
    putU32(head, fourcc("AVIX"));
    putU32(head, fourcc("LIST"));
    putU32(head, 0);
    putU32(head, fourcc("movi"));
    // The "movi" word is the last of the six words in this head, 20 bytes in. Both sizes stay zero
    // until finishSegment() patches them.
    mMoviStart = mPos + 20;
    return writeBytes(head);
}

qint64 cAviFile::indexBytesAfter(int extraEntries) const
{
    qint64 size = 0;
    // An upper bound: the extra entries are counted for every stream, and streams without chunks
    // are counted although they get no index. Two streams with 3 and 2 entries in the first
    // segment and one extra give 64 + 56 + 104 = 224 bytes.
    for (const TStream& s : mStreams)
        size += 8 + 24 + 8 * qint64(s.entries.size() + extraEntries);
    if (mSegment == 0)
        size += 8 + 16 * qint64(mOldIndex.size() + extraEntries);
    return size;
}

bool cAviFile::finishSegment()
{
    for (std::size_t n = 0; n < mStreams.size(); ++n) {
        TStream& s = mStreams[n];
        // A stream with no chunks in this segment gets neither an index nor a super index entry.
        if (s.entries.empty())
            continue;
        if (int(s.super.size()) >= kMaxSegments)
            return fail(tr("\"%1\" is too large").arg(mFile.fileName()));
        QByteArray body;
        putU16(body, 2);  // longs per entry
        body.append('\0'); // sub type
        body.append('\1'); // an index of chunks
        putU32(body, uint32_t(s.entries.size()));
        putU32(body, s.chunkId);
        putU64(body, uint64_t(mMoviStart));
        putU32(body, 0);
        for (const TEntry& e : s.entries) {
            // Offsets are relative to the base written above and point at the data, not at the
            // chunk head. The first chunk of a segment therefore gets 4 + 8 = 12.
            putU32(body, uint32_t(e.dataOffset - mMoviStart));
            putU32(body, e.size | (e.key ? 0 : kNotKeyFrame));
        }
        QByteArray chunk;
        putChunk(chunk, indexIdOf(int(n)), body);
        // Must come before the chunk is written, while mPos is still the index chunk's own offset.
        // The size includes the 8-byte head.
        s.super.push_back({mPos, uint32_t(chunk.size()), uint32_t(s.segmentUnits)});
        if (mSegment == 0)
            s.firstSegmentUnits = s.segmentUnits;
        s.entries.clear();
        s.segmentUnits = 0;
        if (!writeBytes(chunk))
            return false;
    }
    // The size field lies just before the "movi" word and counts from that word. It is patched
    // after the standard indexes, which belong to the list, and before "idx1", which follows it.
    if (!patchU32At(mMoviStart - 4, uint32_t(mPos - mMoviStart)))
        return false;
    if (mSegment == 0) {
        QByteArray idx;
        putU32(idx, fourcc("idx1"));
        putU32(idx, uint32_t(16 * mOldIndex.size()));
        for (const TOldIndexEntry& e : mOldIndex) {
            putU32(idx, e.id);
            putU32(idx, e.flags);
            putU32(idx, e.offset);
            putU32(idx, e.size);
        }
        mOldIndex.clear();
        if (!writeBytes(idx))
            return false;
    }
    return patchU32At(mRiffStart + 4, uint32_t(mPos - mRiffStart - 8));
}

bool cAviFile::writeChunk(TStream& s, QByteArrayView data, bool key, qint64 units)
{
    // Chunks start at even offsets: 5 bytes of data occupy 6, while the stored size stays 5.
    const qint64 padded = (data.size() + 1) & ~qint64(1);
    bool segmentHasChunks = false;
    for (const TStream& other : mStreams)
        segmentHasChunks = segmentHasChunks || !other.entries.empty();
    // A segment without chunks is never ended here, so a chunk larger than the limit still gets
    // written instead of opening empty segments without end.
    if (segmentHasChunks && mPos + 8 + padded + indexBytesAfter(1) - mRiffStart > mLimit) {
        if (!finishSegment() || !startSegment())
            return false;
    }
    // Taken after a possible segment change, which moves both mPos and mMoviStart.
    const qint64 head = mPos;
    QByteArray h;
    putU32(h, s.chunkId);
    putU32(h, uint32_t(data.size()));
    if (!writeBytes(h) || !writeBytes(data) || (padded != data.size() && !writeBytes(QByteArrayView("\0", 1))))
        return false;
    s.entries.push_back({head + 8, uint32_t(data.size()), key});
    if (mSegment == 0)
        mOldIndex.push_back({s.chunkId, key ? kIndexKeyFrame : 0, uint32_t(head - mMoviStart), uint32_t(data.size())});
    s.length += units;
    s.segmentUnits += units;
    s.maxChunk = std::max(s.maxChunk, uint32_t(data.size()));
    return true;
}

bool cAviFile::write(int stream, qint64 position, QByteArrayView data, bool keyFrame)
{
    if (stream < 0 || stream >= int(mStreams.size()) || mClosed)
        return false;
    if (!startMovi())
        return false;
    TStream& s = mStreams[stream];
    // Besides refusing overlaps and huge gaps, this keeps the data size below bit 31, which the
    // standard index uses as its key-frame flag.
    if (position < s.length || position - s.length > kMaxGap || data.size() > 0x7FFFFFF0)
        return false;
    const qint64 sampleSize = s.header.sampleSize;
    if (sampleSize == 0) {
        // With length 10 and position 13, three empty non-key chunks fill units 10 to 12 and the
        // picture becomes unit 13.
        while (s.length < position) {
            if (!writeChunk(s, {}, false, 1))
                return false;
        }
        return writeChunk(s, data, keyFrame, 1);
    }
    if (data.size() % sampleSize)
        return false;
    // A gap in a sampled stream is silence.
    while (s.length < position) {
        // Long silence is split into chunks of at most 1 MiB; with 4-byte samples that is 262144
        // units each.
        const qint64 units = std::min(position - s.length, kSilenceChunk / sampleSize);
        if (!writeChunk(s, QByteArray(units * sampleSize, '\0'), true, units))
            return false;
    }
    // Empty data only extends the stream with silence up to the position.
    return data.isEmpty() || writeChunk(s, data, keyFrame, data.size() / sampleSize);
}

QByteArray cAviFile::headerList() const
{
    uint32_t width = 0, height = 0, usPerFrame = 0, totalFrames = 0, allFrames = 0, suggested = 0;
    for (const TStream& s : mStreams) {
        suggested = std::max(suggested, s.maxChunk);
        // The main header describes one video stream: once a frame time is found, later ones are
        // passed over. A rate of 25 with scale 1 gives 40000 microseconds.
        if (s.header.kind != eStreamKind::Video || usPerFrame)
            continue;
        bitmapSize(s.format, width, height);
        usPerFrame = s.header.rate ? uint32_t(1000000ull * s.header.scale / s.header.rate) : 0;
        // The main header counts the pictures of the first segment only; the total over all
        // segments goes into "dmlh" below.
        totalFrames = uint32_t(s.firstSegmentUnits);
        allFrames = uint32_t(s.length);
    }
    QByteArray body;
    QByteArray avih;
    putU32(avih, usPerFrame);
    putU32(avih, 0); // max bytes per second
    putU32(avih, 0); // padding granularity
    putU32(avih, kHasIndex);
    putU32(avih, totalFrames);
    putU32(avih, 0); // initial frames
    putU32(avih, uint32_t(mStreams.size()));
    putU32(avih, suggested);
    putU32(avih, width);
    putU32(avih, height);
    avih.append(QByteArray(16, '\0'));
    putChunk(body, fourcc("avih"), avih);

    for (std::size_t n = 0; n < mStreams.size(); ++n) {
        const TStream& s = mStreams[n];
        TAviStreamHeader h = s.header;
        if (h.suggestedBufferSize == 0)
            h.suggestedBufferSize = s.maxChunk;
        QByteArray strl;
        putChunk(strl, fourcc("strh"), streamHeaderBody(h, uint32_t(s.length)));
        putChunk(strl, fourcc("strf"), s.format);
        QByteArray indx;
        putU16(indx, 4);   // longs per entry
        indx.append('\0'); // sub type
        indx.append('\0'); // an index of indexes
        putU32(indx, uint32_t(s.super.size()));
        putU32(indx, s.chunkId);
        indx.append(QByteArray(12, '\0'));
        for (const TSuperEntry& e : s.super) {
            putU64(indx, uint64_t(e.offset));
            putU32(indx, e.size);
            putU32(indx, e.duration);
        }
        // Padding to the full size keeps the layout independent of the segment count.
        // finishSegment() caps the entries, so the padding cannot become negative.
        indx.append(QByteArray(kSuperIndexBody - indx.size(), '\0'));
        putChunk(strl, fourcc("indx"), indx);
        putList(body, fourcc("strl"), strl);
    }
    QByteArray dmlh;
    putU32(dmlh, allFrames);
    dmlh.append(QByteArray(kDmlhBody - 4, '\0'));
    QByteArray odml;
    putChunk(odml, fourcc("dmlh"), dmlh);
    putList(body, fourcc("odml"), odml);

    QByteArray list;
    putList(list, fourcc("hdrl"), body);
    return list;
}

bool cAviFile::close()
{
    if (!mFile.isOpen())
        return false;
    // Starting the list here gives a file without any chunks the same complete structure.
    bool ok = startMovi() && finishSegment();
    if (ok) {
        // The header list fills the reserved room, the rest of which becomes a JUNK chunk.
        QByteArray header = headerList();
        const qint64 room = headerReserve();
        if (header.size() + 8 > room) {
            ok = fail(tr("Can't write the header of \"%1\"").arg(mFile.fileName()));
        } else {
            putU32(header, fourcc("JUNK"));
            // The header already holds the "JUNK" word, so only the 4-byte size field is left to
            // subtract. One stream with a 40-byte format has a 4596-byte list, leaving 8660 - 4596
            // - 8 = 4056 bytes of filler.
            putU32(header, uint32_t(room - header.size() - 4));
            header.append(QByteArray(room - header.size(), '\0'));
            // Offset 12 is just past the RIFF head, and the data ends exactly where the movi list
            // begins.
            ok = mFile.seek(12) && mFile.write(header) == header.size();
            if (!ok)
                fail(tr("Can't write \"%1\": %2").arg(mFile.fileName(), mFile.errorString()));
        }
    }
    mFile.close();
    mClosed = true;
    return ok && mError.isEmpty();
}

} // namespace avifile

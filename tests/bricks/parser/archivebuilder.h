/*
 * Builds container streams in memory for both generations, from a standard header and repeatable
 * filler bytes. A cStream writes its header on construction, then each call appends a block
 * through the writer and returns the stream, so calls chain in file order. raw and chop change the
 * bytes behind the writer's back to make foreign or cut-off input, and take empties the buffer
 * while writing goes on, so a stream can be handed over in parts.
 */
#pragma once

// Small container streams written with the container library, for feeding bricks by hand.
#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/writer.h"

#include <QByteArray>

#include <memory>

namespace testarchive {

// Cameras 0 and 1 (mp4v), IMA sound on 16, text on 128, raw binary on 252.
inline vrc3::TVrc3Header standardHeader(vrc3::eGeneration g = vrc3::eGeneration::Vrc3)
{
    vrc3::TVrc3Header h;
    h.generation = g;
    h.name = "test";
    h.descriptors = {
        {0, vrc3::kStreamVideo, "mp4v", "Camera 0", "-width=320 -height=240 "},
        {1, vrc3::kStreamVideo, "mp4v", "Camera 1", "-width=320 -height=240 "},
        {16, vrc3::kStreamSound, g == vrc3::eGeneration::Vrc ? "audio" : "ima1", "Sound",
         "-rate=8000 -bits=16 -ima1 "},
        {128, vrc3::kStreamText, "", "Text", g == vrc3::eGeneration::Vrc ? "-koi8 " : "-utf8 "},
        {252, vrc3::kStreamBinary, "", "Data", ""},
    };
    if (g == vrc3::eGeneration::Vrc3) {
        // Eight texts with ids 1 to 8, of which the first two have content and the rest are empty.
        for (int i = 1; i <= 8; ++i)
            h.texts.append({uint8_t(i), i == 1   ? QByteArray("utf8")
                                        : i == 2 ? QByteArray("UTC+0")
                                                 : QByteArray()});
    }
    return h;
}

// Bytes step by 7 from a start set by the seed, modulo 256: filled(3, 1) gives 13, 20, 27.
// Different small seeds give different contents, so mixed-up records show.
inline QByteArray filled(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed * 13) & 0xFF);
    return b;
}

// Borrows the array's memory, so the array must outlive the span and stay unchanged.
inline std::span<const uint8_t> view(const QByteArray& a)
{
    return {reinterpret_cast<const uint8_t*>(a.constData()), size_t(a.size())};
}

// Appends blocks to a byte array in stream order.
class cStream
{
public:
    explicit cStream(const vrc3::TVrc3Header& header = standardHeader())
        : mWriter(std::make_unique<vrc3::cVrc3Writer>(mBytes))
    {
        mWriter->header(header);
    }
    cStream& index(uint32_t seconds, int items = 0)
    {
        QByteArray it(items, '\x07');
        mWriter->index(seconds, 0, view(it));
        return *this;
    }
    cStream& record(uint8_t channel, const QByteArray& bytes, uint16_t offset = 0, uint8_t frameType = 0,
                    uint8_t flags = 0, size_t maxPiece = vrc3::kMaxRecordLength)
    {
        mWriter->record(channel, view(bytes), flags, offset, frameType, maxPiece);
        return *this;
    }
    cStream& archiveHeader(uint32_t length, uint32_t seconds = 0)
    {
        mWriter->archiveHeader(ARCHIVE_T_HDR{0, 0, seconds, length});
        return *this;
    }
    cStream& raw(const QByteArray& bytes)
    {
        mBytes += bytes;
        return *this;
    }
    cStream& end()
    {
        mWriter->endMarker();
        return *this;
    }
    cStream& chop(int n)
    {
        mBytes.chop(n);
        return *this;
    }
    // The bytes written so far; the stream can go on being written.
    QByteArray take() { return std::exchange(mBytes, {}); }
    const QByteArray& bytes() const { return mBytes; }

private:
    // Declared before mWriter, which writes into it: it must exist when the writer is made and
    // outlast it.
    QByteArray mBytes;
    std::unique_ptr<vrc3::cVrc3Writer> mWriter;
};

} // namespace testarchive

/*
 * Builds an archive in memory, block by block in the order of the calls. Each block method fills a
 * library structure, has the library append its encoding to one growing buffer and returns the
 * builder so that calls can be chained. Nothing checks the order or completeness of the blocks,
 * and raw() adds bytes as they are, so damaged or cut input can be built too.
 */
#pragma once

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/datarecord.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"

#include <QByteArray>

// Archive bytes for the parser tests, written through the container library.
class cArchiveBytes
{
public:
    cArchiveBytes& header(const QByteArray& name, const QList<vrc3::TVrc3Descriptor>& streams,
                          const QList<vrc3::TVrc3TextEntry>& texts = {})
    {
        vrc3::TVrc3Header h;
        h.name = name;
        h.descriptors = streams;
        h.texts = texts;
        vrc3::writeHeaderBlock(mBytes, h);
        return *this;
    }
    cArchiveBytes& index(uint32_t time, const QByteArray& items = {})
    {
        vrc3::TVrc3Index i;
        i.time = time;
        i.secondWord = 0x01020304;
        // The view borrows the caller's bytes, which only have to live until the write below is
        // done.
        i.items = byteView(items);
        vrc3::writeIndexBlock(mBytes, i);
        return *this;
    }
    // A record; the video head is written for whole and first pieces of video channels.
    cArchiveBytes& record(uint8_t channel, uint8_t pieceClass, const QByteArray& payload, bool video = false,
                          uint16_t timeOffset = 0, uint8_t frameType = 0)
    {
        vrc3::TVrc3Record r;
        r.head.channel = channel;
        // The piece class takes the top two bits: class 2 gives 0x85. A class above 3 loses its
        // upper bits in the cast.
        r.head.flags = uint8_t(pieceClass << 6 | 0x05);
        // Needs the flags set above, since they decide together with the stream kind whether a
        // video head is written.
        r.hasVideoHead = vrc3::hasVideoHead(vrc3::eGeneration::Vrc3,
                                            video ? vrc3::kStreamVideo : vrc3::kStreamText, r.head.flags);
        r.timeOffset = timeOffset;
        r.frameType = frameType;
        r.reserved = 0x77;
        r.bytes = byteView(payload);
        vrc3::writeRecord(mBytes, r);
        return *this;
    }
    cArchiveBytes& raw(const QByteArray& bytes)
    {
        mBytes += bytes;
        return *this;
    }
    // The reference points into the builder, so copy the bytes if the builder is a temporary.
    const QByteArray& bytes() const { return mBytes; }

private:
    QByteArray mBytes;
};

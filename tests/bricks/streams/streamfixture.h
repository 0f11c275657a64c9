/*
 * Lets a test drive one stream brick by hand. The free functions pack plain values into the blocks
 * such a brick takes; the fixture passes them to the brick's data, notification or control entry
 * and reads back what came out on either side. Make must come first, since it connects the brick
 * between the capture bricks. A usual round is then Header, Request, Chunk and at last Down or Up,
 * which take what was captured, so the next call shows just what is new.
 */
#pragma once

#include "tests/bricks/parser/archivebuilder.h"
#include "tests/bricks/parser/rig.h"
#include "bricks/streams/base/streamblocks.h"

#include "bricks/messages/container/headerblock.h"

#include <gtest/gtest.h>

#include <string>

// A stream brick between two capture bricks, driven by hand, and the blocks a parser would send it.
namespace streamtest {

inline cMemBlock headerBlock(const vrc3::TVrc3Header& h)
{
    const HDR_T record = vrc3::headerRecord(h);
    return cHeaderBlock(&record);
}

inline cMemBlock tagBlock(uint32_t subKind, uint64_t timeMs)
{
    // streamKind and channel are not set here, so the values a test finds in a tag downstream,
    // such as 2 for sound, come from the brick.
    TStreamTag tag;
    tag.time = timeMs;
    tag.subKind = subKind;
    return cStreamTagBlock(&tag);
}

// A data record block as the parser makes it: the 4-byte head, for whole and first video pieces
// the video head, then the bytes.
inline cMemBlock recordBlock(uint32_t kind, uint8_t channel, const QByteArray& bytes, uint8_t pieceClass = 3,
                             uint16_t offset = 0, uint8_t frameType = 0, uint8_t lowFlags = 0)
{
    const bool videoHead = (kind == mk::kVRC3Video || kind == mk::kVRC3Preview) && pieceClass >= 2;
    QByteArray payload;
    cByteWriter w(payload);
    // The length counts the record's own bytes without the video head, and 16 bits limit it to
    // 65535.
    w.u16(uint16_t(bytes.size()));
    w.u8(uint8_t(pieceClass << 6 | (lowFlags & 0x3F)));
    w.u8(channel);
    if (videoHead) {
        w.u16(offset);
        w.u8(frameType);
        w.u8(0);
    }
    w.bytes(bytes);
    // The size given leaves out the 4-byte head, though the copy includes it: a whole video record
    // of 8 bytes has a payload of 4 + 4 + 8 = 16, so 12 is passed and 16 are copied.
    cDataBlock block(nullptr, int(payload.size() - 4), kind);
    std::memcpy(block.GetWritableBytes(), payload.constData(), size_t(payload.size()));
    return block;
}

inline cMemBlock requestBlock(uint64_t timeMs, uint32_t mode = TCmdRequestChunk::kContaining)
{
    return requestChunk(timeMs, mode);
}

inline cMemBlock playBlock(uint8_t direction, uint64_t timeMs = 0)
{
    return playCmd(timeMs, direction);
}

inline cMemBlock timeRangeBlock(uint64_t start, uint64_t end)
{
    TSrcTimeRange r;
    r.start = start;
    r.end = end;
    return cNotifyBlock<TSrcTimeRange>(&r);
}

inline cMemBlock resetBlock(uint64_t timeMs, uint8_t direction, int32_t speed)
{
    TVRC3ResetNotify n;
    n.play.time = timeMs;
    n.play.direction = direction;
    n.play.speed = speed;
    return cNotifyBlock<TVRC3ResetNotify>(&n);
}

inline TBrickConfig streamConfig(int channel)
{
    TBrickConfig c;
    c.brickClass = FOURCC("Strm");
    TBrickConfig::SetText(c.param, std::to_string(channel));
    return c;
}

template <class S> class StreamFixture : public ::testing::Test
{
protected:
    void Make(int channel) { mRig.Surround(mStream, streamConfig(channel)); }

    void Header(const vrc3::TVrc3Header& h = testarchive::standardHeader())
    {
        mStream.onData(headerBlock(h));
    }
    void Data(const cMemBlock& b) { mStream.onData(b); }
    void Notify(const cMemBlock& b) { mStream.onNotify(b); }
    void Ctrl(const cMemBlock& b) { mStream.onCtrl(b); }
    void Request(uint64_t t, uint32_t mode = TCmdRequestChunk::kContaining) { Ctrl(requestBlock(t, mode)); }
    // A finish of 0 stands for start + 3000, so a finish tag at time 0 has to be sent with Data.
    void Chunk(uint64_t start, const std::vector<cMemBlock>& records = {}, uint64_t finish = 0)
    {
        Data(tagBlock(mk::kTagStart, start));
        for (const cMemBlock& r : records)
            Data(r);
        Data(tagBlock(mk::kTagFinish, finish ? finish : start + 3000));
    }

    std::vector<cMemBlock> Down() { return mRig.Down().TakeData(); }
    std::vector<cMemBlock> Up() { return mRig.Up().TakeCommands(); }

    cHandRig mRig;
    S mStream;
};

} // namespace streamtest

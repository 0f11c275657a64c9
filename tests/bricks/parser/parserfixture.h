/*
 * Puts a parser into a rig and plays its neighbours: notifications, chunk requests and data go
 * straight into the parser's handlers, and what it sends to either side is collected from the rig.
 * SetUp has to run before anything else, because it connects the parser.
 */
#pragma once

#include "tests/bricks/parser/archivebuilder.h"
#include "bricks/parser/parser.h"
#include "tests/bricks/parser/rig.h"

#include <gtest/gtest.h>

// A parser between two capture bricks, driven by hand.
class ParserFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBrickConfig config;
        config.brickClass = FOURCC("Pars");
        config.inFormat = mk::kFormatVrc3;
        config.inKind = mk::kRawData;
        config.outFormat = mk::kFormatMany;
        config.outKind = mk::kKindMany;
        mRig.Surround(mParser, config);
    }

    void Offer(uint64_t position, uint64_t timeMs, bool preview = false)
    {
        TVRC3ChunkRequestNotify n;
        n.info.position = position;
        n.info.time = timeMs;
        n.info.preview = preview ? 1 : 0;
        mParser.onNotify(cNotifyBlock<TVRC3ChunkRequestNotify>(&n));
    }
    void ChunkRequest(uint64_t timeMs = 0)
    {
        mParser.onCtrl(chunkRequest(timeMs, TCmdRequestChunk::kContaining));
    }
    void Reset(uint8_t direction = kPlayForward)
    {
        TVRC3ResetNotify n;
        n.play.direction = direction;
        mParser.onNotify(cNotifyBlock<TVRC3ResetNotify>(&n));
    }
    void EndOfFile()
    {
        // The end of the file arrives as a warning from the reader's level, not as an empty data
        // block.
        mParser.onNotify(messageNotify(0, kReaderLevel, mk::kMsgWarning, mk::kMsgEndOfFile));
    }
    void Feed(const QByteArray& bytes) { mParser.onData(rawBlock(bytes)); }

    std::vector<cMemBlock> Down() { return mRig.Down().TakeData(); }
    std::vector<cMemBlock> Up() { return mRig.Up().TakeCommands(); }

    // Declared before mParser, so the parser is destroyed first.
    cHandRig mRig;
    CVrc3Parser mParser;
};

// Check the pointer before use when the block may be of another kind.
inline const DATA_T* recordHead(const cMemBlock& b)
{
    return payloadOf<DATA_T>(b);
}

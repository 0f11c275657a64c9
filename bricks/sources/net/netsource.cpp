/*
 * Serves live cameras by joining a reader, a parser and one stream per channel, and by passing
 * commands on without holding them back. Commands come up from the streams into onCtrl, which
 * sends plays and PTZ commands to the reader and chunk requests to the parser. Logins are left to
 * the base class.
 */
#include "bricks/sources/net/netsource.h"

#include "platform/gantry/brickloader.h"
#include "bricks/messages/config/brickwords.h"
#include "bricks/messages/catalogue/blocks.h"

#include <cstring>

CVRC3NetSource::CVRC3NetSource() = default;

CVRC3NetSource::~CVRC3NetSource() = default;

void CVRC3NetSource::onCreate(const TBrickConfig& config)
{
    // Starts from a blank configuration with just the queue set; both parameter texts are then
    // copied whole, at their fixed size.
    TBrickConfig rc = ChildConfig();
    brickWords("CVRC3CamReader").askFor(rc);
    std::memcpy(rc.param, config.param, TBrickConfig::kTextSize);
    std::memcpy(rc.param2, config.param2, TBrickConfig::kTextSize);
    mReader = CBrickLoader::CreateBrick(FOURCC("Read"), rc);
    mParser = MakeParser();
    if (mReader) {
        // The reader's login requests reach this source.
        ConnectOwned(mReader);
        if (mParser)
            mParser->ConnectAfter(mReader);
        Add(mReader);
    }
}

bool CVRC3NetSource::onData(const cMemBlock&)
{
    return true;
}

bool CVRC3NetSource::onCtrl(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kPTZCommand:
        if (markVisited(block, this))
            ToReader(block);
        break;
    case mk::kRequestChunk:
        // The parser serves a live chunk request by asking the reader for bytes.
        if (markVisited(block, this) && mParser)
            if (const auto* request = payloadOf<TCmdRequestChunk>(block))
                mParser->enqueueControl(cChunkRequestCmd(request));
        break;
    // One play is enough here: markVisited holds back repeats of a block, where the archive source
    // counts them per stream.
    case mk::kPlay:
        if (markVisited(block, this))
            if (const auto* p = payloadOf<TCmdPlay>(block))
                ToReader(play3Cmd(p->time, p->direction, p->speed));
        break;
    default:
        OnLoginCommand(block);
        break;
    }
    return true;
}

void CVRC3NetSource::GetQueueReceiver(cWorkerThreadReceiver** queue)
{
    *queue = mConfig.queue;
}

void CVRC3NetSource::RemoveStream(CBrick* brick)
{
    // The signature is read from the brick, so it must still be alive when it is removed.
    if (brick && brick->GetSignature() == FOURCC("Strm"))
        CSourceBrick::RemoveStream(brick);
}

void CVRC3NetSource::AddBrick(CBrick* brick)
{
    FileBySignature(brick);
}

void CVRC3NetSource::GetTimeRange(uint64_t& start, uint64_t& end)
{
    start = 0;
    end = kLiveRangeEndMs;
}

CBrick* CVRC3NetSource::CreateStream(uint32_t channel)
{
    CBrick* stream = MakeStream(channel, "CVRC3NetSource::CreateStream");
    if (!stream)
        return nullptr;
    Add(stream);
    if (mParser)
        stream->ConnectAfter(mParser);
    // The engine's plays, chunk requests and PTZ commands come up through the streams.
    ConnectOwned(stream);
    // Asked for after the connections are made, so that the channel's first records can reach the
    // stream.
    ChannelOnToReader(channel);
    return stream;
}

// Any bytes through the parser and the stream bricks, driven by hand without threads: once as a
// serving reader delivers them (chunk offers, each answered with a slice of the input and an end
// marker), once streamed the way an indexing reader does it (a chunk request, then slices on
// every data request up to the end of the file), and once in preview mode. The raw bytes are held
// in blocks of their exact size, so a read past them is caught.
#include "bricks/parser/parser.h"
#include "bricks/streams/rawbinary/rawbinarystream.h"
#include "bricks/streams/sound/soundstream.h"
#include "bricks/streams/text/textstream.h"
#include "bricks/streams/video/videostream.h"

#include "platform/diduda/workerthread.h"
#include "tests/support/bricks/probebrick.h"
#include "bricks/messages/container/indexblock.h"

#include <QByteArray>
#include <QDir>
#include <cstdio>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// A raw byte node holding exactly its bytes.
class cExactNode final : public cMemBlock::node
{
public:
    explicit cExactNode(std::span<const uint8_t> bytes) : mBytes(bytes.begin(), bytes.end())
    {
        mType = mk::kRawData;
        mSize = uint32_t(mBytes.size());
    }
    void release() override
    {
        const bool last = dropRef();
        if (last)
            delete this;
    }
    void* payload() override { return mBytes.empty() ? nullptr : mBytes.data(); }

private:
    std::vector<uint8_t> mBytes;
};

class cExactBlock : public cMemBlock
{
public:
    explicit cExactBlock(std::span<const uint8_t> bytes) : cMemBlock(new cExactNode(bytes)) {}
};

// Elementary blocks that reach the end of a chain carry at least their head.
void checkHead(const cMemBlock& b)
{
    size_t head = 0;
    switch (b.GetType()) {
    case mk::kCodedVideo:
    case mk::kCodedPreview:
        head = sizeof(TVideoData);
        break;
    case mk::kCodedSound:
        head = sizeof(TSoundData);
        break;
    case mk::kEncodedText:
        head = sizeof(TEncodedText);
        break;
    case mk::kRawBinary:
        head = sizeof(TRawBinaryData);
        break;
    default:
        break;
    }
    if (b.GetSize() < head)
        std::abort();
}

TBrickConfig streamConfig(cWorkerThreadReceiver* queue, int channel)
{
    TBrickConfig c;
    c.queue = queue;
    c.brickClass = FOURCC("Strm");
    TBrickConfig::SetText(c.param, std::to_string(channel));
    return c;
}

class cChain
{
public:
    explicit cChain(uint32_t format)
    {
        TBrickConfig pc;
        pc.queue = &mReceiver;
        pc.inFormat = format;
        Make(mUp, pc);
        Make(mParser, pc);
        mParser.ConnectAfter(&mUp);
        const int channels[] = {0, 1, 16, 128, 253, 252};
        Make(mVideo0, streamConfig(&mReceiver, channels[0]));
        Make(mVideo1, streamConfig(&mReceiver, channels[1]));
        Make(mSound, streamConfig(&mReceiver, channels[2]));
        Make(mText, streamConfig(&mReceiver, channels[3]));
        Make(mGps, streamConfig(&mReceiver, channels[4]));
        Make(mBinary, streamConfig(&mReceiver, channels[5]));
        for (CBrick* s : Streams()) {
            s->ConnectAfter(&mParser);
            auto sink = std::make_unique<CProbeBrick>();
            sink->SetKeepBlocks(false);
            sink->SetHook([](CProbeBrick&, const CProbeBrick::Arrival& a) {
                if (a.kind == CProbeBrick::Kind::Data)
                    checkHead(a.block);
            });
            Make(*sink, pc);
            sink->ConnectAfter(s);
            mSinks.push_back(std::move(sink));
        }
    }

    std::vector<CBrick*> Streams() { return {&mVideo0, &mVideo1, &mSound, &mText, &mGps, &mBinary}; }

    void Reset()
    {
        TVRC3ResetNotify n;
        mParser.onNotify(cNotifyBlock<TVRC3ResetNotify>(&n));
        Pump();
    }
    void RequestChunk(uint64_t t, uint32_t mode)
    {
        const cMemBlock block = requestChunk(t, mode);
        for (CBrick* s : Streams())
            s->onCtrl(block);
    }
    void Offer(uint64_t position, uint64_t t, bool preview)
    {
        TVRC3ChunkRequestNotify n;
        n.info.position = position;
        n.info.time = t;
        n.info.preview = preview;
        mParser.onNotify(cNotifyBlock<TVRC3ChunkRequestNotify>(&n));
    }
    void ParserChunkRequest()
    {
        mParser.onCtrl(chunkRequest(0, TCmdRequestChunk::kContaining));
    }
    void Deliver(std::span<const uint8_t> bytes) { mParser.onData(cExactBlock(bytes)); }
    void EndOfFile()
    {
        mParser.onNotify(messageNotify(0, kReaderLevel, mk::kMsgWarning, mk::kMsgEndOfFile));
    }
    // The parser's commands to its reader since the last call.
    std::vector<cMemBlock> Commands() { return mUp.TakeCommands(); }

    void Pump()
    {
        for (bool again = true; again;) {
            again = false;
            for (CBrick* s : Streams())
                while (s->DoData())
                    again = true;
            while (mParser.DoCtrl()) // the streams' requests and plays pass the parser by
                again = true;
        }
        for (auto& sink : mSinks)
            sink->TakeData();
    }

private:
    template <class B> void Make(B& brick, const TBrickConfig& c)
    {
        brick.SetStopped(true);
        brick.Create(c);
    }

    cWorkerThreadReceiver mReceiver;
    CProbeBrick mUp;
    CVrc3Parser mParser;
    CVRC3StreamVideo mVideo0, mVideo1;
    CVrc3StreamSound mSound;
    CVRC3StreamText mText, mGps;
    cVRC3RawBinaryStream mBinary;
    std::vector<std::unique_ptr<CProbeBrick>> mSinks;
};

const QByteArray& endMarker()
{
    static const QByteArray m = vrc3::endMarker();
    return m;
}

std::span<const uint8_t> markerBytes()
{
    return {reinterpret_cast<const uint8_t*>(endMarker().constData()), size_t(endMarker().size())};
}

// Slices of the input of a size that depends on the input, so every split is tried somewhere.
size_t sliceSize(std::span<const uint8_t> in, size_t round)
{
    const size_t seed = in.empty() ? 1 : in[round % in.size()] + 1;
    return std::max<size_t>(1, (seed * 37 + round * 101) % 6000);
}

// A serving reader: each parser chunk request gets the next slice and an end marker; data
// requests get an end marker.
void serve(std::span<const uint8_t> in, bool preview, uint32_t format)
{
    cChain chain(format);
    chain.Reset();
    size_t at = 0;
    for (size_t round = 0; round < 48; ++round) {
        chain.RequestChunk(1000 * round, round == 0 ? 1 : 2);
        chain.Offer(round, vrc3::kChunkMs * (round + 1), preview);
        for (int answers = 0; answers < 64; ++answers) {
            const auto commands = chain.Commands();
            if (commands.empty())
                break;
            for (const cMemBlock& c : commands) {
                if (c.GetType() == mk::kVRC3ParserChunkRequest && at < in.size()) {
                    const size_t n = std::min(sliceSize(in, round), in.size() - at);
                    chain.Deliver(in.subspan(at, n));
                    at += n;
                    chain.Deliver(markerBytes());
                } else if (c.GetType() == mk::kDataRequest) {
                    chain.Deliver(markerBytes());
                }
            }
            chain.Pump();
        }
        chain.Pump();
        if (at >= in.size() && round > 2)
            break;
    }
}

// An indexing reader: one chunk request at a time, slices on data requests, then the end of file.
// It stops once the parser asks for nothing more.
void stream(std::span<const uint8_t> in, uint32_t format)
{
    cChain chain(format);
    chain.Reset();
    chain.RequestChunk(0, 1);
    size_t at = 0;
    for (size_t round = 0; round < 4096; ++round) {
        chain.ParserChunkRequest();
        bool askedThisRound = false;
        bool ended = false;
        for (int answers = 0; answers < 256 && !ended; ++answers) {
            bool asked = false;
            for (const cMemBlock& c : chain.Commands()) {
                if (c.GetType() != mk::kDataRequest)
                    continue;
                asked = true;
                if (at < in.size()) {
                    const size_t n = std::min(sliceSize(in, round + size_t(answers)), in.size() - at);
                    chain.Deliver(in.subspan(at, n));
                    at += n;
                } else {
                    chain.EndOfFile();
                    ended = true;
                }
            }
            chain.Pump();
            askedThisRound = askedThisRound || asked;
            if (!asked)
                break;
        }
        chain.RequestChunk(vrc3::kChunkMs * round, 2);
        chain.Pump();
        if (ended || !askedThisRound)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The bricks' debug log goes to a private folder of its own, made afresh for every run: a
    // fixed name under the shared temporary folder could be planted beforehand.
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrovid-fuzz-parser-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return pattern;
    }();
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    std::atexit([] { QDir(QString::fromStdString(folder)).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> in(data, size);
    serve(in, false, mk::kFormatVrc3);
    serve(in, true, mk::kFormatVrc1);
    stream(in, mk::kFormatVrc3);
    return 0;
}

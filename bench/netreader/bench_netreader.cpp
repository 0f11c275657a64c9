// Archive bytes per second from a simulated recorder on loopback: through the network reader
// and the container parser (chunk after chunk, as a source asks for them), beside a plain socket
// that asks for the same chunks and reads the same answers. The reader's target: at least half
// the plain rate (printed at the end).
#include "bench/support/ratereporter.h"
#include "bricks/readers/net/netreader.h"
#include "bricks/parser/parser.h"
#include "bricks/readers/net/readermessages.h"
#include "tools/fake-recorder/recorderhost.h"

#include "tests/support/bricks/probebrick.h"
#include "platform/diduda/workerthread.h"
#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/writer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace netmsg;

namespace {

// Generates an archive in memory, serves it from a fake recorder inside this process, and fetches
// its chunks in two ways: with a bare socket, and with a network reader feeding a parser. Both
// benchmarks share one recorder and credit the same number of bytes per pass, so their rates
// compare directly. In the second, two probe bricks play the source and the sink, and each
// finished chunk leads to the next request until the pass is complete. Failures in the setup or
// the transfer abort the process, so no figure is printed for a broken run.
constexpr int kChunks = 40;
constexpr uint32_t kStart = 1700000000;

// Two 720p cameras of 25 frames a second at about 5 Mbit/s (20 KB frames; every 25th frame is a
// 60 KB key frame, cut into two pieces) and 16 kHz PCM sound: about 3.2 MB a chunk.
QByteArray makeArchive()
{
    vrc3::TVrc3Header h;
    h.name = "bench";
    // The channel numbers 0, 1 and 16 must agree with the records written below and with the
    // channels TChain switches on.
    h.descriptors.append({0, vrc3::kStreamVideo, "mp4v", "Camera 0", "-width=1280 -height=720 "});
    h.descriptors.append({1, vrc3::kStreamVideo, "mp4v", "Camera 1", "-width=1280 -height=720 "});
    h.descriptors.append({16, vrc3::kStreamSound, "pcm ", "Sound", "-rate=16000 -pcm "});
    for (int i = 1; i <= 8; ++i)
        h.texts.append({uint8_t(i), i == 1 ? QByteArray("utf8") : QByteArray()});
    QByteArray out;
    vrc3::cVrc3Writer w(out);
    w.header(h);
    QByteArray key(60000, '\0');
    QByteArray frame(20000, '\0');
    QByteArray sound(3200, '\0');
    for (int i = 0; i < key.size(); ++i)
        key[i] = char((i * 7 + 3) & 0x7F);
    // The ordinary frame is the first 20000 bytes of the key frame's pattern, replacing its zero
    // fill.
    frame = key.left(frame.size());
    for (int k = 0; k < kChunks; ++k) {
        w.index(kStart + 3 * uint32_t(k));
        // 75 frames 40 ms apart fill the 3 seconds between index times, the last at 2960 ms.
        // Frames 0, 25 and 50 are key frames, so one camera gives 3 x 60000 + 72 x 20000 =
        // 1,620,000 bytes a chunk.
        for (int f = 0; f < 75; ++f) {
            for (uint8_t ch : {uint8_t(0), uint8_t(1)})
                w.record(ch, byteView(f % 25 ? frame : key), 0, uint16_t(f * 40), f % 25 ? 1 : 0, 32768);
            if (f % 3 == 0)
                w.record(16, byteView(sound));
        }
    }
    return out;
}

struct TServed
{
    QTemporaryDir dir;
    cFakeRecorderHost host;
    std::vector<QByteArray> answers; // of GET_INDEX for each chunk, all channels enabled
    // The sum of all the answers, which is what one full pass transfers.
    int64_t bytes = 0;
};

TServed& served()
{
    // Built on the first call and kept for the rest of the process, so neither benchmark pays for
    // the setup inside its timed loop.
    static TServed* s = [] {
        auto* t = new TServed;
        const QString path = t->dir.filePath("bench.vrc3");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(makeArchive()) < 0)
            std::abort();
        f.close();
        cFakeRecorder::TConfig c;
        // Port 0 lets the system choose a free port; the benchmarks ask the host for the real one
        // afterwards.
        c.port = 0;
        c.archives = {path};
        c.anyLogin = true;
        if (!t->host.start(c))
            std::abort();
        // The plain socket enables all 256 channels too, so these answers have the sizes it will
        // receive. It relies on that to know where an answer ends.
        std::bitset<256> all;
        all.set();
        for (uint32_t k = 0; k < kChunks; ++k) {
            t->answers.push_back(t->host.archive().chunkAnswer({0, k}, all));
            t->bytes += t->answers.back().size();
        }
        return t;
    }();
    return *s;
}

// Asks for no more than is still lacking, so bytes of a following answer stay in the socket. It
// waits only when nothing is buffered, and 10 seconds of silence abort the process.
QByteArray readExactly(QTcpSocket& s, qsizetype n)
{
    QByteArray got;
    got.reserve(n);
    while (got.size() < n) {
        if (!s.bytesAvailable() && !s.waitForReadyRead(10000))
            std::abort();
        got += s.read(n - got.size());
    }
    return got;
}

void BM_PlainSocket(benchmark::State& state)
{
    TServed& t = served();
    QTcpSocket s;
    s.connectToHost("127.0.0.2", t.host.port());
    if (!s.waitForConnected(5000))
        std::abort();
    s.write("\x02LOGIN=admin\r\nPASS=x\r\n");
    // The login answer has to be taken off the stream here; left in place, it would shift all the
    // chunk reads that follow.
    readExactly(s, 27);
    s.write("DISABLE_ALL\r\n");
    for (int c = 0; c < 256; ++c)
        s.write(QString::asprintf("ENABLE_%02X\r\n", c).toLatin1());
    int64_t bytes = 0;
    for (auto _ : state) {
        for (uint32_t k = 0; k < kChunks; ++k) {
            // Both numbers are written as eight hex digits: chunk 10 is asked for as
            // GET_INDEX_000000010000000A.
            s.write(QString::asprintf("GET_INDEX_%08X%08X\r\n", 1u, k).toLatin1());
            // No event loop runs here to send buffered data, so the request is pushed out at once.
            s.flush();
            benchmark::DoNotOptimize(readExactly(s, t.answers[k].size()));
        }
        bytes += t.bytes;
    }
    state.SetBytesProcessed(bytes);
}

// The reader and parser of one source, a sink counting finished chunks, and the source's part:
// the login, and the next chunk request whenever a chunk is finished.
struct TChain
{
    cWorkerThread thread;
    CVRC3NetReader* reader = nullptr;
    CBrick* parser = nullptr;
    CProbeBrick* sink = nullptr;
    CProbeBrick* source = nullptr;
    // Guards finished and wanted, which the sink's hook and playAll share.
    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;
    int wanted = 0;
    // Start time of the latest chunk, kept from its start tag because the next request is made at
    // the finish tag. The sink's hook alone uses it, so it needs no lock.
    uint64_t lastStart = 0;

    explicit TChain(const QString& address)
    {
        // The thread must be running before the bricks are created, as all four are given its
        // receiver as their queue.
        thread.create();
        TBrickConfig c;
        c.queue = thread.GetReceiver();
        c.brickClass = FOURCC("Read");
        c.inFormat = FOURCC("vrc3");
        c.inKind = FOURCC("Karn");
        c.outFormat = FOURCC("vrc3");
        c.outKind = FOURCC("RDat");
        TBrickConfig::SetText(c.param, address.toStdString());
        TBrickConfig::SetText(c.param2, "admin:x");
        reader = static_cast<CVRC3NetReader*>(createBrickOf<CVRC3NetReader>(c));
        TBrickConfig pc = c;
        // The parser's settings start as a copy of the reader's. Its input kind has to be the
        // reader's output kind, RDat.
        pc.brickClass = FOURCC("Pars");
        pc.inKind = FOURCC("RDat");
        pc.outFormat = FOURCC("many");
        pc.outKind = FOURCC("Many");
        parser = createBrickOf<CVrc3Parser>(pc);
        TBrickConfig plain;
        plain.queue = thread.GetReceiver();
        sink = static_cast<CProbeBrick*>(createBrickOf<CProbeBrick>(plain));
        source = static_cast<CProbeBrick*>(createBrickOf<CProbeBrick>(plain));
        // The benchmark works through the hooks, so the probes needn't hold on to the megabytes
        // passing through them.
        sink->SetKeepBlocks(false);
        source->SetKeepBlocks(false);
        source->ConnectOwned(reader);
        parser->ConnectAfter(reader);
        sink->ConnectAfter(parser);
        // Plays the source's part in the login: the request's login is copied into the answer, and
        // other arrivals are ignored.
        source->SetHook([this](CProbeBrick&, const CProbeBrick::Arrival& a) {
            if (a.type != mk::kAuthorizationRequest)
                return;
            TKarn3AuthorizationRespond answer;
            answer.login = payloadOf<TKarn3AuthorizationRequest>(a.block)->login;
            reader->enqueueControl(cLoginAnswerCmd(&answer));
        });
        sink->SetHook([this](CProbeBrick&, const CProbeBrick::Arrival& a) {
            if (a.type != mk::kStreamTag)
                return;
            const auto* tag = payloadOf<TStreamTag>(a.block);
            if (tag->subKind == mk::kTagStart) {
                lastStart = tag->time;
                return;
            }
            if (tag->subKind != mk::kTagFinish)
                return;
            std::lock_guard lock(mutex);
            // Finishes 1 to 39 ask for the chunk after the one just ended; the 40th asks for
            // nothing and wakes playAll.
            if (++finished < wanted) {
                reader->enqueueControl(chunkRequest(lastStart, TCmdRequestChunk::kNext));
            } else {
                done.notify_all();
            }
        });
        // These are the channels the archive contains, so the reader is sent the same recorded
        // data as the plain socket with everything enabled.
        for (int ch : {0, 1, 16}) {
            TChannelOn on;
            on.channel = uint32_t(ch);
            reader->enqueueControl(cChannelOnCmd(&on));
        }
    }
    ~TChain()
    {
        // The bricks go first and the receiver is then flushed. The thread is the first member, so
        // it is destroyed after the others.
        for (CBrick* b :
             {static_cast<CBrick*>(reader), parser, static_cast<CBrick*>(sink), static_cast<CBrick*>(source)})
            destroyBrick(b);
        thread.GetReceiver()->Flush(10000);
    }

    // From the first chunk to the last, as a play from the start would.
    void playAll()
    {
        {
            // The counters are set before the requests go out. Otherwise a second pass would find
            // finished still at 40 and return at once, or an early finish would be measured
            // against stale values.
            std::lock_guard lock(mutex);
            finished = 0;
            wanted = kChunks;
        }
        // Both commands take milliseconds. The second names the instant 3 seconds after the start,
        // which is the index time of the archive's second chunk.
        reader->enqueueControl(play3Cmd(uint64_t(kStart) * 1000));
        reader->enqueueControl(chunkRequest((uint64_t(kStart) + 3) * 1000, TCmdRequestChunk::kContaining));
        std::unique_lock lock(mutex);
        // The predicate also covers a pass that completes before the wait begins. Two minutes
        // without completion abort the process.
        if (!done.wait_for(lock, std::chrono::seconds(120), [&] { return finished >= wanted; }))
            std::abort();
    }
};

void BM_ReaderAndParser(benchmark::State& state)
{
    TServed& t = served();
    // One chain serves all the iterations of this call, and building it stays outside the timed
    // loop.
    TChain chain(t.host.endpoint());
    int64_t bytes = 0;
    for (auto _ : state) {
        chain.playAll();
        bytes += t.bytes;
    }
    state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_PlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);
// The transfer runs on other threads, so wall-clock time is what counts. The five repetitions give
// the reporter several runs to draw on.
BENCHMARK(BM_ReaderAndParser)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    cRateReporter reporter("bytes_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The first name is divided by the second, so 0.5 asks for at least half the plain socket's
    // rate.
    reporter.PrintRatio("reader and parser / plain socket", "BM_ReaderAndParser", "BM_PlainSocket", 0.5);
    benchmark::Shutdown();
    return 0;
}

/*
 * Builds archives in memory, reads them back as records and counts, and runs a file reader between
 * two probes. The source probe stands upstream and records the commands the reader sends back; the
 * parser probe stands downstream and records its notifications and data. Requests go out through
 * send(), and the wait functions check those recordings until enough blocks are there. SetUp has
 * to start the brick thread before makeReader builds a reader on it, and destroying a reader also
 * empties both probes.
 */
#include "tests/bricks/readers/file/readerfixture.h"

#include "platform/gantry/brickloader.h"
#include "bricks/messages/container/streamreader.h"
#include "bricks/messages/container/writer.h"
#include "tests/support/bricks/blockkinds.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>

namespace fixture {

bool generate(const QString& out, const QStringList& args)
{
    const auto r = ovtest::run(QStringLiteral("vrc3gen"), args + QStringList{out});
    if (r.exitCode != 0)
        ADD_FAILURE() << "vrc3gen failed: " << r.err.toStdString();
    return r.exitCode == 0;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

vrc3::TVrc3Header fixtureHeader()
{
    vrc3::TVrc3Header header;
    header.name = "fixture";
    for (uint8_t ch = 0; ch < 8; ++ch)
        header.descriptors.append({ch, vrc3::kStreamVideo, "mp4v", "cam", ""});
    header.descriptors.append({16, vrc3::kStreamSound, "ima1", "snd", "-rate=8000 "});
    header.descriptors.append({128, vrc3::kStreamText, "utf8", "text", ""});
    header.descriptors.append({250, vrc3::kStreamText, "utf8", "events", ""});
    for (uint8_t i = 1; i <= 8; ++i)
        header.texts.append({i, i == 1 ? QByteArray("utf8") : i == 2 ? QByteArray("UTC+0") : QByteArray()});
    return header;
}

namespace {

QByteArray writeArchive(const vrc3::TVrc3Header& header, const std::vector<TChunkSpec>& chunks,
                        bool withHeader)
{
    QByteArray out;
    vrc3::cVrc3Writer w(out);
    EXPECT_TRUE(w.header(header)) << "the header does not fit its block";
    // The buffer is emptied, not replaced, because the writer goes on appending to this same
    // object; the result then starts with an index block.
    if (!withHeader)
        out.clear();
    for (const TChunkSpec& c : chunks) {
        w.index(c.time);
        for (const TRecordSpec& r : c.records)
            w.record(r.channel, byteView(r.bytes), r.flags);
    }
    return out;
}

} // namespace

QByteArray buildArchive(const std::vector<TChunkSpec>& chunks, bool withHeader)
{
    return writeArchive(fixtureHeader(), chunks, withHeader);
}

QByteArray buildArchive(const vrc3::TVrc3Header& header, const std::vector<TChunkSpec>& chunks)
{
    return writeArchive(header, chunks, true);
}

std::vector<TChunkSpec> plainChunks(uint32_t start, int count, int videoBytes)
{
    // Chunk k starts 3 seconds after the one before and holds a single frame filled with one
    // letter: from start 100 the times are 100, 103, 106 with 'a', 'b', 'c'. The letters repeat
    // after 26 chunks.
    std::vector<TChunkSpec> chunks;
    for (int k = 0; k < count; ++k) {
        QByteArray frame(videoBytes, char('a' + k % 26));
        chunks.push_back({start + 3 * uint32_t(k), {{0, 0, frame}}});
    }
    return chunks;
}

std::vector<TRecord> intactRecords(const QByteArray& archive)
{
    std::vector<TRecord> out;
    vrc3::cVrc3StreamReader reader(byteView(archive));
    vrc3::cVrc3StreamReader::TItem item;
    // Records ahead of the first index block are filed under time 0. `chunk` follows end markers
    // too, since they also come as Index items.
    uint32_t chunk = 0;
    while (reader.next(item)) {
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Index)
            chunk = item.index.time;
        else if (item.kind == vrc3::cVrc3StreamReader::eItem::Record)
            out.push_back(
                {chunk, item.record.head.channel, archive.mid(qsizetype(item.offset), qsizetype(item.size))});
    }
    return out;
}

std::vector<uint32_t> indexTimes(const QByteArray& archive)
{
    std::vector<uint32_t> out;
    vrc3::cVrc3StreamReader reader(byteView(archive));
    vrc3::cVrc3StreamReader::TItem item;
    while (reader.next(item))
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Index && !item.index.isEndMarker())
            out.push_back(item.index.time);
    return out;
}

// A TagS line opens a chunk for its channel, and later lines of that channel count towards it
// until the next TagS, which must have a later time. After "TagS ch=0 t=100000 len=8", a line
// "mp4v ch=0 t=100040 len=500" adds one to the pair of 100000 and 0.
TCounts playedCounts(const QByteArray& out)
{
    TCounts counts;
    std::map<int, uint64_t> chunkOf;
    const QRegularExpression form("^(\\S{4}) ch=(\\d+) t=(\\d+) len=(\\d+)$");
    for (const QString& line : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts)) {
        const auto m = form.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        const int ch = m.captured(2).toInt();
        const uint64_t t = m.captured(3).toULongLong();
        if (m.captured(1) == "TagS") {
            EXPECT_TRUE(!chunkOf.count(ch) || chunkOf[ch] < t) << line.toStdString();
            chunkOf[ch] = t;
        } else if (m.captured(1) != "TagF") {
            // Without an earlier TagS the lookup yields 0, so stray data shows up under chunk 0
            // instead of being lost.
            ++counts[{chunkOf[ch], ch}];
        }
    }
    return counts;
}

// Gives the same keys as playedCounts, so the two can be compared: chunk times are seconds in the
// archive and become milliseconds here, 100 to 100000. The cast keeps the product from overflowing
// 32 bits.
TCounts recordCounts(const QStringList& files)
{
    TCounts counts;
    for (const QString& f : files)
        for (const TRecord& r : intactRecords(readAll(f)))
            ++counts[{uint64_t(r.chunkTime) * 1000, r.channel}];
    return counts;
}

} // namespace fixture

void ReaderTest::SetUp()
{
    ASSERT_TRUE(mThread.create());
    // Set before a reader exists, so that the parser plug-in it loads is the one from the test
    // folder.
    CBrickLoader::SetPluginFolder(QStringLiteral(OV_TEST_FAKE_PARSER_DIR));
    mSource = std::make_unique<CProbeBrick>();
    mParser = std::make_unique<CProbeBrick>();
    TBrickConfig config;
    config.queue = mThread.GetReceiver();
    mSource->Create(config);
    mParser->Create(config);
}

void ReaderTest::TearDown()
{
    // The reader goes first, while the probes it is connected to still exist. destroyReader
    // returns early without a reader, so flush is called here as well.
    destroyReader();
    flush();
    mParser.reset();
    mSource.reset();
    CBrickLoader::SetPluginFolder({});
}

CVrc3FileReader* ReaderTest::makeReader(const QString& path, const QString& cacheDir)
{
    destroyReader();
    TBrickConfig config;
    config.queue = mThread.GetReceiver();
    config.brickClass = FOURCC("Read");
    config.inFormat = mk::kFormatVrc3;
    config.inKind = FOURCC("Fold");
    config.outFormat = mk::kFormatVrc3;
    config.outKind = mk::kRawData;
    TBrickConfig::SetText(config.param, path.toLocal8Bit().toStdString());
    TBrickConfig::SetText(config.param2, cacheDir.toLatin1().toStdString());
    // Built, connected and created on the brick thread, as a source does it.
    QMetaObject::invokeMethod(
        mThread.GetReceiver(),
        [&] {
            mReader = new CVrc3FileReader; // handed to the framework: destroyed by destroyBrick
            // Both probes are connected before Create, so what the reader sends while starting up
            // is already recorded.
            mSource->ConnectOwned(mReader);
            mParser->ConnectAfter(mReader);
            mReader->Create(config);
        },
        Qt::BlockingQueuedConnection);
    return mReader;
}

void ReaderTest::destroyReader()
{
    if (!mReader)
        return;
    // Waits until the brick thread has run the lambda, so the captured references stay valid;
    // called from that thread itself, it would deadlock.
    QMetaObject::invokeMethod(
        mThread.GetReceiver(), [&] { destroyBrick(mReader); }, Qt::BlockingQueuedConnection);
    mReader = nullptr;
    // Blocks still under way are let through before the probes are cleared; otherwise one from the
    // old reader could count as an answer of the next.
    flush();
    mParser->Clear();
    mSource->Clear();
}

void ReaderTest::chunkRequest(uint64_t timeMs, uint32_t mode)
{
    // The leading :: picks the free function, which the member of the same name hides.
    send(::chunkRequest(timeMs, mode));
}

void ReaderTest::parserChunkRequest(const TVRC3ChunkInfo& info)
{
    send(cChunkInfoCmd(&info));
}

void ReaderTest::play(uint64_t timeMs, uint8_t direction)
{
    send(play3Cmd(timeMs, direction));
}

void ReaderTest::archivesRequest()
{
    const uint32_t unused = 0;
    send(cArchivesRequestCmd(&unused));
}

std::vector<cMemBlock> ReaderTest::notifications(uint32_t subKind) const
{
    std::vector<cMemBlock> out;
    for (const cMemBlock& b : mParser->Blocks(CProbeBrick::Kind::Notify))
        if (notifySubKind(b) == subKind)
            out.push_back(b);
    return out;
}

std::vector<cMemBlock> ReaderTest::rawBlocks() const
{
    std::vector<cMemBlock> out;
    for (const cMemBlock& b : mParser->Blocks(CProbeBrick::Kind::Data))
        if (b.GetType() == mk::kRawData)
            out.push_back(b);
    return out;
}

std::vector<TNotifyMessage> ReaderTest::messages() const
{
    std::vector<TNotifyMessage> out;
    for (const cMemBlock& b : notifications(mk::kNotifyMessage))
        out.push_back(*payloadOf<TNotifyMessage>(b));
    return out;
}

std::vector<cMemBlock> ReaderTest::sourceCommands(uint32_t kind) const
{
    return ofKind(mSource->Blocks(CProbeBrick::Kind::Control), kind);
}

// `count` is a total since the probes were last cleared, so a caller waiting for one more answer
// passes the earlier number plus one.
bool ReaderTest::waitNotifications(uint32_t subKind, size_t count, int timeoutMs)
{
    return mParser->WaitUntil([&](const CProbeBrick&) { return notifications(subKind).size() >= count; },
                              timeoutMs);
}

bool ReaderTest::waitRaw(size_t count, int timeoutMs)
{
    return mParser->WaitUntil([&](const CProbeBrick&) { return rawBlocks().size() >= count; }, timeoutMs);
}

bool ReaderTest::waitSource(uint32_t kind, size_t count, int timeoutMs)
{
    return mSource->WaitUntil([&](const CProbeBrick&) { return sourceCommands(kind).size() >= count; },
                              timeoutMs);
}

TVRC3ChunkInfo ReaderTest::lastOffer() const
{
    const auto offers = notifications(mk::kVRC3ChunkAvailable);
    return offers.empty() ? TVRC3ChunkInfo{} : payloadOf<TVRC3ChunkRequestNotify>(offers.back())->info;
}

QByteArray ReaderTest::lastRaw() const
{
    const auto raw = rawBlocks();
    if (raw.empty())
        return {};
    // Copies the bytes, because `raw` and the blocks it holds go away on return.
    return QByteArray(static_cast<const char*>(raw.back().GetData()), qsizetype(raw.back().GetSize()));
}

// The simulated recorder: its login answers byte for byte, the shape of every answer, the fault
// switches, the live stream, and the program's command line.
#include "tools/fake-recorder/commandargs.h"
#include "tools/fake-recorder/fakerecorder.h"
#include "tools/fake-recorder/recorderhost.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/streamreader.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>

namespace {

// LENGTH counts the second line with its line end: "KARN_ANSWER=OK" is 14 characters and CR LF
// makes 16. The first line adds 11 bytes, so the whole answer has 27 bytes, or 30 for the refusal;
// the tests read exactly these numbers.
const QByteArray kOk = "LENGTH=16\r\nKARN_ANSWER=OK\r\n";
const QByteArray kRefused = "LENGTH=19\r\nKARN_ANSWER=ERROR\r\n";
// In UTC this second falls at 22:13:20, the time of day from which the clock times in the commands
// below are counted.
constexpr uint32_t kStart = 1700000000;

// Makes an archive of 9 seconds with cameras 0 and 5, sound on channel 16 and one event 3500 ms
// after the start. It falls into three chunks of 3 seconds, at start, start + 3 and start + 6, and
// many expected values below rest on that.
QString archive(const QString& name, uint32_t start, const QStringList& extra = {})
{
    const QString path = ovtest::tempDir() + "/" + name;
    QStringList args{"--video",    "0:mjpeg:96x64:4", "--video", "5:mjpeg:96x64:4", "--piece",
                     "700",        "--sound",         "16:pcm",  "--event",         "250:3500:Gate",
                     "--activity", "--duration",      "9000",    "--start",         QString::number(start)};
    args << extra << path;
    const ovtest::RunResult r = ovtest::run("vrc3gen", args);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return path;
}

// The login text without the selector byte, which the caller puts in front. The password travels
// as its digest.
QByteArray login(const QString& password = "admin")
{
    return "LOGIN=admin\r\nPASS=" + passwordDigest(password).toLatin1() + "\r\n";
}

// Reads until n bytes are there or nothing more comes for a while.
QByteArray readBytes(QTcpSocket& s, qsizetype n, int quietMs = 3000)
{
    QByteArray got;
    while (got.size() < n) {
        // Bytes already buffered are looked for first, because waitForReadyRead waits for new ones
        // and would time out although data is there.
        if (!s.bytesAvailable() && !s.waitForReadyRead(quietMs))
            break;
        // This takes everything available, so the result can be longer than n. Surplus bytes make
        // a comparison for equality fail instead of staying unseen.
        got += s.readAll();
    }
    return got;
}

// The two lists run in parallel: kinds[i] is the kind of items[i], kept apart so that the order of
// kinds can be compared at a glance.
struct TItems
{
    QList<vrc3::cVrc3StreamReader::eItem> kinds;
    std::vector<vrc3::cVrc3StreamReader::TItem> items;
};

TItems walk(const QByteArray& bytes)
{
    TItems out;
    vrc3::cVrc3StreamReader reader(byteView(bytes));
    vrc3::cVrc3StreamReader::TItem item;
    // The walk ends at the first item that next() doesn't deliver, so the tests check how many
    // items came and of which kinds.
    while (reader.next(item)) {
        out.kinds.append(item.kind);
        out.items.push_back(item);
    }
    return out;
}

// Runs a recorder with two archives that start 60 seconds apart. Each lasts 9 seconds, which
// leaves a gap from second 9 to second 60. A test calls start() first, then connectTo(), then
// reads the login answer, and only then uses ask(); otherwise the login answer would stand in
// front of the awaited bytes.
class FakeRecorder : public ::testing::Test
{
protected:
    void start(const TRecorderFaults& faults = {})
    {
        cFakeRecorder::TConfig c;
        c.port = 0;
        c.archives = {archive("one.vrc3", kStart), archive("two.vrc3", kStart + 60)};
        c.faults = faults;
        QString error;
        ASSERT_TRUE(mHost.start(c, &error)) << error.toStdString();
    }
    // The client goes first, then the recorder must count no open connection, and only then is it
    // stopped. So each test also checks that the recorder notices a client that left. Tests that
    // never connected have no socket to close.
    void TearDown() override
    {
        if (mSocket)
            mSocket->abort();
        mSocket.reset();
        EXPECT_TRUE(mHost.waitFor([](const auto& s) { return s.open == 0; }));
        mHost.stop();
    }
    // Opens a new connection and sends the selector byte and the login in one go. The tests use
    // selector 1 for the live stream, 2 for archive answers and 3 for activity and events. The
    // previous socket is destroyed here, so a reference from an earlier call is no longer valid.
    QTcpSocket& connectTo(uint8_t selector, const QByteArray& loginText = login())
    {
        mSocket = std::make_unique<QTcpSocket>();
        mSocket->connectToHost("127.0.0.2", mHost.port());
        EXPECT_TRUE(mSocket->waitForConnected(5000));
        mSocket->write(QByteArray(1, char(selector)) + loginText);
        mSocket->flush();
        return *mSocket;
    }
    QByteArray ask(const QByteArray& commands, qsizetype n, int quietMs = 3000)
    {
        mSocket->write(commands);
        mSocket->flush();
        return readBytes(*mSocket, n, quietMs);
    }
    const cRecorderArchive& served() const { return mHost.archive(); }

    cFakeRecorderHost mHost;
    std::unique_ptr<QTcpSocket> mSocket;
};

TEST_F(FakeRecorder, LoginAnswersByteForByteAndASecondLoginOnTheSameConnection)
{
    start();
    QTcpSocket& s = connectTo(2, login("wrong"));
    EXPECT_EQ(readBytes(s, 30), kRefused);
    s.write("\x02" + login()); // a client may repeat its selector
    s.flush();
    EXPECT_EQ(readBytes(s, 27), kOk);
    // The command shows that the connection outlived the refusal and is fully usable after the
    // second login.
    EXPECT_EQ(ask("GET_FILE_LIST_STATE\r\n", 4), "100\n");
    const auto stats = mHost.stats();
    EXPECT_EQ(stats.refused, 1);
    EXPECT_EQ(stats.accepted, 1);
}

TEST_F(FakeRecorder, FileListAndStartStop)
{
    start();
    QTcpSocket& s = connectTo(2);
    ASSERT_EQ(readBytes(s, 27), kOk);
    // A count of 4 bytes, then 16 bytes for each of the two files: number, start, end and channel
    // mask, 36 bytes in all.
    const QByteArray list = ask("GET_FILE_LIST\r\n", 4 + 2 * 16);
    cByteReader r(byteView(list));
    EXPECT_EQ(r.u32(), 2u);
    // Files are numbered from 1 on the wire, while the places used inside the recorder count them
    // from 0.
    for (uint32_t file = 1; file <= 2; ++file) {
        EXPECT_EQ(r.u32(), file);
        const uint32_t start = kStart + 60 * (file - 1);
        EXPECT_EQ(r.u32(), start);
        EXPECT_EQ(r.u32(), start + 9);
        // One bit per camera: 0 and 5 give 1 + 32 = 33. The sound on channel 16 has no bit here.
        EXPECT_EQ(r.u32(), (1u << 0) | (1u << 5));
    }
    const QByteArray startStop = ask("GET_START_STOP\r\n", 12);
    // Little-endian 8, the number of bytes that follow it in this answer of 12.
    EXPECT_EQ(startStop.left(4), QByteArray("\x08\x00\x00\x00", 4));
}

// An archive answer: header, archive header block with the chunk's position and time, the chunk,
// a second archive header block, and an index block that closes the answer.
TEST_F(FakeRecorder, ChunkAnswerShape)
{
    start();
    QTcpSocket& s = connectTo(2);
    ASSERT_EQ(readBytes(s, 27), kOk);
    // The place {0, 1} is the second chunk of the first file: the time asked for is kStart + 5,
    // which lies between kStart + 3 and kStart + 6. Channel numbers in ENABLE commands are
    // hexadecimal, so ENABLE_10 switches on channel 16, the second bit set here.
    const QByteArray expected = served().chunkAnswer({0, 1}, std::bitset<256>().set(0).set(16));
    const QByteArray got =
        ask("DISABLE_ALL\r\nENABLE_00\r\nENABLE_10\r\nGET_TIME_14/11/2023,22:13:25\r\n", expected.size());
    ASSERT_EQ(got, expected);
    using eItem = vrc3::cVrc3StreamReader::eItem;
    const TItems items = walk(got);
    ASSERT_GE(items.kinds.size(), 6);
    EXPECT_EQ(items.kinds.first(), eItem::Header);
    EXPECT_EQ(items.kinds[1], eItem::ArchiveHeader);
    EXPECT_EQ(items.kinds[2], eItem::Index);
    EXPECT_EQ(items.kinds[items.kinds.size() - 2], eItem::ArchiveHeader);
    EXPECT_EQ(items.kinds.last(), eItem::Index);
    const auto& first = items.items[1].archiveHeader;
    // The position of the chunk, with the file counted from 1 and the chunk from 0; for the second
    // chunk of the first file both words are 1.
    EXPECT_EQ(first.firstWord, 1u);
    EXPECT_EQ(first.secondWord, 1u);
    EXPECT_EQ(first.time, kStart + 3);
    EXPECT_EQ(first.length, 0u); // no data records stand between it and the index block
    EXPECT_EQ(items.items[2].index.time, kStart + 3);
    // The closing index block carries the time at which the next chunk starts, 3 seconds after
    // that of the chunk sent.
    EXPECT_EQ(items.items.back().index.time, kStart + 6);
    for (const auto& item : items.items) {
        if (item.kind == eItem::Record) {
            EXPECT_TRUE(item.record.head.channel == 0 || item.record.head.channel == 16);
        }
    }
}

TEST_F(FakeRecorder, PositionsAcrossFilesAndPastTheEnds)
{
    start();
    const cRecorderArchive& a = served();
    const struct
    {
        const char* what;
        std::optional<cRecorderArchive::TPlace> place;
        int file;
        uint32_t chunk;
    } cases[] = {
        {"time inside a chunk", a.atTime(kStart + 4), 0, 1},
        {"time in the gap: the next chunk", a.atTime(kStart + 30), 1, 0},
        {"time before all", a.atTime(kStart - 100), 0, 0},
        {"index", a.atIndex(uint64_t(1) << 32 | 2), 0, 2},
        {"index past a file: the next file", a.atIndex(uint64_t(1) << 32 | 3), 1, 0},
        {"before index", a.beforeIndex(uint64_t(1) << 32 | 2), 0, 1},
        {"before the first of a file: the previous file's last", a.beforeIndex(uint64_t(2) << 32), 0, 2},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.place) << c.what;
        EXPECT_EQ(c.place->file, c.file) << c.what;
        EXPECT_EQ(c.place->chunk, c.chunk) << c.what;
    }
    // The three ends without a place: the second at which the last file ends, a fourth chunk in a
    // last file of three, and anything before the very first chunk.
    EXPECT_FALSE(a.atTime(kStart + 60 + 9));
    EXPECT_FALSE(a.atIndex(uint64_t(2) << 32 | 3));
    EXPECT_FALSE(a.beforeIndex(uint64_t(1) << 32));

    // Past the end: an answer of the same shape with an empty chunk.
    QTcpSocket& s = connectTo(2);
    ASSERT_EQ(readBytes(s, 27), kOk);
    // The position equals the one in the command, whose 16 hex digits hold file 2 in the upper
    // half and chunk 3 in the lower. The time is where the recording ends, 60 + 9 = 69 seconds
    // after kStart.
    const QByteArray empty = a.emptyAnswer(kStart + 69, uint64_t(2) << 32 | 3);
    EXPECT_EQ(ask("GET_INDEX_0000000200000003\r\n", empty.size()), empty);
    const TItems items = walk(empty);
    using eItem = vrc3::cVrc3StreamReader::eItem;
    EXPECT_EQ(items.kinds, (QList<eItem>{eItem::Header, eItem::ArchiveHeader, eItem::Index,
                                         eItem::ArchiveHeader, eItem::Index}));
}

TEST_F(FakeRecorder, PreviewHoldsTheFirstFrameOfEachCameraBelowFour)
{
    start();
    // All channels are switched on, so whatever is missing from the answer was left out because of
    // the preview flag, the last argument.
    const QByteArray preview = served().chunkAnswer({0, 0}, std::bitset<256>().set(), true);
    int records = 0;
    std::set<int> channels;
    for (const auto& item : walk(preview).items) {
        if (item.kind != vrc3::cVrc3StreamReader::eItem::Record)
            continue;
        ++records;
        channels.insert(item.record.head.channel);
    }
    EXPECT_EQ(channels, std::set<int>{0}); // camera 5 and the sound are left out
    EXPECT_GE(records, 1);
    const int pieces = records;
    // The first frame, whole or in its pieces, up to its last piece.
    const auto items = walk(preview).items;
    uint8_t lastClass = 0;
    // Overwritten for each record, so the class of the last one remains. A frame in a single
    // record must be marked whole, and one cut up by the generator's --piece option must finish
    // with a last piece.
    for (const auto& item : items)
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Record)
            lastClass = item.record.pieceClass();
    EXPECT_TRUE(pieces == 1 ? lastClass == vrc3::kPieceWhole : lastClass == vrc3::kPieceLast);
}

TEST_F(FakeRecorder, ActivityAndEvents)
{
    start();
    QTcpSocket& s = connectTo(3);
    ASSERT_EQ(readBytes(s, 27), kOk);
    // The answer is 11 bytes long: 8 bytes of head, then one value for each of the three chunks.
    const QByteArray activity =
        ask("DISABLE_ALL\r\nENABLE_05\r\nGET_ACTIV_14/11/2023,22:13:20,14/11/2023,22:13:29,3\r\n", 11);
    // Camera 5's records carry ((chunk + 5) % 4) * 8: 8, 16, 24 in the three chunks.
    EXPECT_EQ(activity, QByteArray("VTCA\x01\x03\x00\x00\x08\x10\x18", 11));
    // The commands take whole seconds but events() takes milliseconds. The range of 100 seconds
    // covers both files, so the event of each is included.
    const QByteArray events =
        ask("GET_ALL_EVENTS_14/11/2023,22:13:20,14/11/2023,22:15:00\r\n",
            served().events(uint64_t(kStart) * 1000, uint64_t(kStart + 100) * 1000).size());
    cByteReader r(byteView(events));
    EXPECT_EQ(r.u32(), 0xE5E5E506u);
    EXPECT_EQ(r.u32(), 2u); // a group per file
    r.u32();
    // The length of what follows in the entry: two values of 4 bytes, two single bytes and 5 bytes
    // for the text, one more than the letters of "Gate".
    EXPECT_EQ(r.u32(), 4u + 4 + 1 + 1 + 5);
    // The event lies 3500 ms after the start, and this field holds the whole seconds only, hence
    // 3.
    EXPECT_EQ(r.u32(), kStart + 3);
    r.u32();
    EXPECT_EQ(r.u8(), 1);
    EXPECT_EQ(r.u8(), 250);
    EXPECT_EQ(r.text(), "Gate");
    // The closing mark is 0xE5E5E507 in little-endian order, one more than the mark that opens the
    // answer.
    EXPECT_EQ(events.right(4), QByteArray("\x07\xE5\xE5\xE5", 4));
}

struct TCutCase
{
    const char* name;
    bool close;
};

// Adds the parameter to the common fixture, so the same test body runs once for a stalled and once
// for a closed connection.
class FakeRecorderCut : public FakeRecorder, public ::testing::WithParamInterface<TCutCase>
{
};

TEST_P(FakeRecorderCut, ArchiveAnswerStopsPartWay)
{
    TRecorderFaults f;
    (GetParam().close ? f.closeAnswers : f.stallAnswers) = 1;
    // Whichever fault is chosen, exactly 100 bytes of the answer get through; the two rows differ
    // in what the connection does afterwards.
    f.cutAt = 100;
    start(f);
    QTcpSocket& s = connectTo(2);
    ASSERT_EQ(readBytes(s, 27), kOk);
    const QByteArray whole = served().chunkAnswer({0, 0}, std::bitset<256>().set());
    // The full length is asked for, so the read goes on past the cut and ends by silence or
    // closing. The quiet time of 500 ms keeps the stalled row short.
    EXPECT_EQ(ask("GET_TIME_14/11/2023,22:13:20\r\n", whole.size(), 500).size(), 100);
    if (GetParam().close) {
        // The connection may already have closed during the read above, and waiting for a
        // disconnection that is over would fail, so the state is looked at first.
        EXPECT_TRUE(s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(5000));
    } else {
        // Silent but open; later commands get nothing either.
        s.write("GET_FILE_LIST_STATE\r\n");
        s.flush();
        EXPECT_FALSE(s.waitForReadyRead(300));
        EXPECT_EQ(s.state(), QAbstractSocket::ConnectedState);
    }
    // Only the next answer was cut: a new connection is served whole.
    QTcpSocket& again = connectTo(2);
    ASSERT_EQ(readBytes(again, 27), kOk);
    EXPECT_EQ(ask("GET_TIME_14/11/2023,22:13:20\r\n", whole.size()), whole);
}

INSTANTIATE_TEST_SUITE_P(Faults, FakeRecorderCut,
                         ::testing::Values(TCutCase{"Stall", false}, TCutCase{"Close", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeRecorder, SlowAndSplitAnswers)
{
    TRecorderFaults f;
    f.slowMs = 200;
    f.splitBytes = 5;
    start(f);
    QTcpSocket& s = connectTo(2);
    ASSERT_EQ(readBytes(s, 27), kOk);
    QElapsedTimer clock;
    // Started after the login answer was read, so the time measured is that of the file list
    // alone.
    clock.start();
    // In pieces of 5 bytes the 36 bytes make 8 parts, the last of a single byte; readBytes joins
    // them before the comparison.
    const QByteArray list = ask("GET_FILE_LIST\r\n", 36);
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(list, served().fileList());
}

TEST_F(FakeRecorder, LiveStreamAndPtzCommands)
{
    TRecorderFaults f;
    f.livePaceMs = 50;
    start(f);
    QTcpSocket& s = connectTo(1);
    // The command goes out without reading the login answer first, so that answer is still at the
    // front of the bytes collected below.
    s.write("PTZ_1_-5_30\r\n");
    s.flush();
    const QByteArray header = served().liveHeader();
    // The stream follows the login answer at once.
    QByteArray got;
    std::vector<uint32_t> times;
    while (times.size() < 3 && s.waitForReadyRead(5000)) {
        got += s.readAll();
        // A read can end in the middle of an item, so everything received is walked again each
        // time and the times are gathered anew. The first 27 bytes are the login answer, which is
        // not part of the stream.
        times.clear();
        for (const auto& item : walk(got.mid(27)).items)
            if (item.kind == vrc3::cVrc3StreamReader::eItem::Index)
                times.push_back(item.index.time);
    }
    ASSERT_TRUE(got.startsWith(kOk + header));
    ASSERT_GE(times.size(), 3u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i], times[i - 1] + 3);
    // The stream says nothing about the command, so the test waits until the recorder's statistics
    // show it.
    ASSERT_TRUE(mHost.waitFor([](const auto& st) { return !st.ptz.isEmpty(); }));
    EXPECT_EQ(mHost.stats().ptz.first(), "PTZ_1_-5_30\r\n");
}

TEST(FakeRecorderArgs, CommandArgumentsReadBack)
{
    // Dates are read with the day first and as UTC. A day that doesn't exist or a missing time of
    // day gives no value.
    EXPECT_EQ(parseTime("05/03/2013,14:07:09"), 1362492429);
    EXPECT_FALSE(parseTime("32/03/2013,14:07:09"));
    EXPECT_FALSE(parseTime("05/03/2013"));
    // An index must have all 16 hex digits, the upper eight for the file and the lower eight for
    // the chunk, and a channel must have both of its digits.
    EXPECT_EQ(parseIndex("0000000100000002"), (uint64_t(1) << 32) + 2);
    EXPECT_FALSE(parseIndex("00000001"));
    EXPECT_EQ(parseChannel("FF"), 255);
    EXPECT_FALSE(parseChannel("F"));
}

TEST(FakeRecorderProgram, ListensServesAndEndsOnRequest)
{
    const QString path = archive("program.vrc3", kStart);
    // Status 2 is the answer to a faulty command line: no archive at all, then a port above 65535.
    EXPECT_EQ(ovtest::run("fake-recorder", {}).exitCode, 2);
    EXPECT_EQ(ovtest::run("fake-recorder", {"--port", "70000", path}).exitCode, 2);
    const ovtest::RunResult help = ovtest::run("fake-recorder", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--refuse-login", "--slow", "--stall-answer", "--close-answer", "--split"})
        EXPECT_TRUE(help.out.contains(option)) << option;

    QProcess p;
    p.start(ovtest::binDir() + "/fake-recorder",
            {"--listen", "127.0.0.3", "--port", "0", "--password", "pw", path});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray line;
    // The line may come in parts; the loop gives up once 20 seconds pass without output.
    while (!line.contains('\n') && p.waitForReadyRead(20000))
        line += p.readAllStandardOutput();
    ASSERT_TRUE(line.startsWith("listening on 127.0.0.3:")) << line.constData();
    // The text checked above is 23 characters long, so the port the system chose begins at
    // position 23; trimming removes the line end that would spoil the number.
    const quint16 port = quint16(line.trimmed().mid(23).toUInt());
    QTcpSocket s;
    s.connectToHost("127.0.0.3", port);
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("\x02" + login("pw"));
    s.flush();
    EXPECT_EQ(readBytes(s, 27), kOk);
    s.abort();
    // The program must end by itself within 10 seconds of the request to terminate.
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(10000));
}

} // namespace

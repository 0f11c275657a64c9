// The network archive reader against a simulated recorder on 127.0.0.2.
#include "tests/bricks/readers/net/netfixture.h"

#include "bricks/readers/net/netreader.h"
#include "bricks/readers/net/readermessages.h"

#include "bricks/readers/net/nettimings.h"

#include "platform/gantry/debuglog.h"
#include "bricks/messages/catalogue/bytes.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

using namespace netmsg;

namespace {

// Drives the network reader between a probe source and a probe parser and checks three things:
// what reaches the parser, what the source is told, and which commands the recorder received. A
// test usually starts the recorder and reader with chosen faults, enables channels, sends a
// request and waits for its result. Expected chunk bytes come from the simulated archive with the
// same channels enabled. The parser's bytes add up over a test, so expected answers are appended
// to each other. A check that something did not happen needs a flush or a pause first.
class NetReader : public NetReaderFixture
{
protected:
    CVRC3NetReader* start(const TRecorderFaults& faults = {}, bool events = false)
    {
        // The null return lets ASSERT_TRUE(start()) end the test when the recorder cannot be
        // started.
        if (!startRecorder(faults))
            return nullptr;
        return makeReader<CVRC3NetReader>(
            config(FOURCC("Karn"), mRecorder.endpoint(), "admin:" + digest("secret"), events));
    }

    // Start of a chunk in milliseconds, at three seconds a chunk. Files have four chunks, numbered
    // from 0, so chunk 4 gives the end of the file, which the list and activity tests use.
    static uint64_t chunkMs(int file, int chunk) { return (uint64_t(startSeconds(file)) + 3 * chunk) * 1000; }

    // Depends on the channels enabled at the time of the call, so call it after enable().
    QByteArray answer(int file, uint32_t chunk, bool preview = false) const
    {
        return mRecorder.archive().chunkAnswer({file, chunk}, mEnabled, preview);
    }

    void requestChunk(uint64_t timeMs, uint32_t mode)
    {
        send(chunkRequest(timeMs, mode));
    }

    void play(uint8_t direction, uint64_t timeMs = 0)
    {
        send(play3Cmd(timeMs, direction));
    }

    void askList()
    {
        const uint32_t unused = 0;
        send(cArchivesRequestCmd(&unused));
    }

    // Expects everything received since the start of the test, not just the latest answer. Waiting
    // for at least the expected size means that surplus bytes fail the comparison at once instead
    // of running into the timeout.
    bool parserHas(const QByteArray& expected)
    {
        return waitUntil([&] { return mParser->Bytes().size() >= expected.size(); }) &&
               mParser->Bytes() == expected;
    }

    // Commands of the recorder's archive service (selector 2) in the order they came.
    QList<QByteArray> archiveCommands() const
    {
        // The selection lines are left out so that the expected lists don't change with the number
        // of enabled channels. The selector and its space are cut off the rest.
        QList<QByteArray> out;
        for (const QByteArray& c : mRecorder.stats().commands)
            if (c.startsWith("2 ") && !c.startsWith("2 DISABLE_ALL") && !c.startsWith("2 ENABLE_"))
                out.append(c.mid(2));
        return out;
    }

    // Returns the chunk offers in the order they came. The position in an offer is kNoChunk when
    // the reader knows just a time.
    std::vector<TVRC3ChunkInfo> offers() const
    {
        std::vector<TVRC3ChunkInfo> out;
        for (const cMemBlock& b : mParser->Notifications(mk::kVRC3ChunkAvailable))
            out.push_back(payloadOf<TVRC3ChunkRequestNotify>(b)->info);
        return out;
    }

    // An empty text matches any text. Level and sender must fit as well, so a message with the
    // right title but another level is not counted.
    size_t messages(uint32_t msgClass, uint32_t code, const QString& title, const QString& text = {}) const
    {
        size_t n = 0;
        for (const TNotifyMessage& m : mParser->Messages(code))
            n += m.msgClass == msgClass && m.title == title && (text.isEmpty() || m.text == text) &&
                 m.level == 6 && m.sender == FOURCC("Read");
        return n;
    }
};

// The address and login of the configuration, as the reader asks its source for the login: a
// missing port is the recorder's usual one, a login without a colon an empty one. Nothing
// answers on these ports.
struct TConfigCase
{
    const char* address;
    const char* login;
    const char* url;
    const char* wantLogin;
};
// Found by the test library when it prints a parameter; without it a failure would show the raw
// bytes of the pointers.
void PrintTo(const TConfigCase& c, std::ostream* os)
{
    *os << c.address << "_" << c.login;
}

class NetReaderConfig : public NetReaderFixture, public ::testing::WithParamInterface<TConfigCase>
{
};

TEST_P(NetReaderConfig, GivesTheLoginRequestItsAddressAndLogin)
{
    const TConfigCase c = GetParam();
    ASSERT_TRUE(makeReader<CVRC3NetReader>(config(FOURCC("Karn"), c.address, c.login)));
    const uint32_t unused = 0;
    send(cArchivesRequestCmd(&unused));
    // The request comes although nothing has answered at the address, so it does not depend on a
    // working connection.
    ASSERT_TRUE(waitUntil([&] { return !loginRequests().empty(); }));
    const TKarn3AuthorizationRequest request = loginRequests().front();
    EXPECT_EQ(request.login.url, QString::fromLatin1(c.url));
    EXPECT_EQ(request.login.login, QString::fromLatin1(c.wantLogin));
}

INSTANTIATE_TEST_SUITE_P(Table, NetReaderConfig,
                         ::testing::Values(TConfigCase{"127.0.0.2", "admin:0123", "127.0.0.2:5049", "admin"},
                                           TConfigCase{"127.0.0.2:6001", "nocolon", "127.0.0.2:6001", ""}));

// Without the event flag the list comes but the event service is never asked (the flag's other
// side is in ArchiveListAndEvents).
TEST_F(NetReader, WithoutTheEventFlagNoEventsAreAsked)
{
    ASSERT_TRUE(start({}, false));
    enable({0, 1, 16, 128, 250});
    askList();
    ASSERT_TRUE(waitUntil([&] { return !sourceCommands(mk::kArchivesInfo).empty(); }));
    // Without the flush the checks below could pass just because the event request had not been
    // sent yet.
    mThread->GetReceiver()->Flush(5000);
    for (const QByteArray& command : mRecorder.stats().commands)
        EXPECT_FALSE(command.startsWith("3 ")) << command.constData();
    EXPECT_TRUE(mParser->Notifications(mk::kEventList2).empty());
}

TEST_F(NetReader, ArchiveListAndEvents)
{
    ASSERT_TRUE(start({}, true));
    enable({0, 1, 16, 128, 250});
    askList();
    ASSERT_TRUE(waitUntil([&] { return !sourceCommands(mk::kArchivesInfo).empty(); }));
    const cArchivesInfoCmd list(sourceCommands(mk::kArchivesInfo).front());
    // An entry takes 56 bytes: three 64-bit numbers, 24 bytes, and a channel map of 32 bytes. The
    // reads below follow that order.
    ASSERT_EQ(list.GetSize(), sizeof(TArchivesInfo) + 2 * 56);
    EXPECT_EQ(list.GetRecord()->count, 2u);
    cByteReader r({list.GetBytes() + sizeof(TArchivesInfo), 2 * 56});
    for (int file = 0; file < 2; ++file) {
        // Containing requests are served from three seconds earlier, so the earliest time in the
        // list, 22:13:23 for the first file, still leads to its first chunk at 22:13:20.
        EXPECT_EQ(r.u64(), chunkMs(file, 0) + 3000) << "the start is three seconds late";
        EXPECT_EQ(r.u64(), chunkMs(file, 4));
        EXPECT_EQ(r.u64(), uint64_t(file + 1));
        const auto map = r.bytes(32);
        TArchiveEntry e;
        std::copy(map.begin(), map.end(), e.channels.begin());
        // The map is not a copy of the enabled channels: 129 was not enabled and is present, 16
        // was enabled and is absent.
        for (int k : {0, 1, 128, 129, 248, 249, 250, 251})
            EXPECT_TRUE(e.hasChannel(k)) << k;
        EXPECT_FALSE(e.hasChannel(2));
        EXPECT_FALSE(e.hasChannel(16));
    }

    ASSERT_TRUE(waitUntil([&] { return !mParser->Notifications(mk::kEventList2).empty(); }));
    const auto* events = payloadOf<TEventList2>(mParser->Notifications(mk::kEventList2).front());
    const QList<TEventItem> doors = eventList2Events(events->bytes, 250);
    ASSERT_EQ(doors.size(), 4);
    EXPECT_EQ(doors[0].text, "Door open");
    EXPECT_EQ(doors[0].time, chunkMs(0, 1)); // 4.5 s lies in the second chunk
    EXPECT_EQ(doors[3].text, "Door closed");
    EXPECT_EQ(doors[3].time, chunkMs(1, 3));
    EXPECT_EQ(eventList2Table(events->bytes).size(), 1u);

    EXPECT_EQ(archiveCommands(), (QList<QByteArray>{"GET_FILE_LIST_STATE", "GET_FILE_LIST"}));
    const auto all = mRecorder.stats().commands;
    // One request covers both files. It begins at 22:13:20, the true start of the first file, and
    // not at the later start given in the list.
    EXPECT_TRUE(all.contains("3 GET_ALL_EVENTS_14/11/2023,22:13:20,14/11/2023,22:15:12"))
        << all.join('|').constData();
    // The login the source was asked for carries the configured login and digest, never in the clear.
    const auto requests = loginRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].ask, 0);
    EXPECT_EQ(requests[0].login.url, mRecorder.endpoint());
    EXPECT_EQ(requests[0].login.login, "admin");
    EXPECT_EQ(requests[0].login.passwordDigest, digest("secret"));
    EXPECT_EQ(requests[0].login.level, 1);
}

TEST_F(NetReader, DeviceNotReadyGivesNoList)
{
    TRecorderFaults f;
    f.indexedPercent = 42;
    ASSERT_TRUE(start(f));
    askList();
    ASSERT_TRUE(waitUntil([&] {
        return messages(mk::kMsgGeneral, mk::kMsgConnecting, "Device not ready", "42% archive indexed") == 1;
    }));
    // Time for a list to arrive if the reader asked for one all the same; the state has to be its
    // last command.
    mThread->GetReceiver()->Flush(5000);
    EXPECT_TRUE(sourceCommands(mk::kArchivesInfo).empty());
    EXPECT_EQ(archiveCommands(), (QList<QByteArray>{"GET_FILE_LIST_STATE"}));
}

TEST_F(NetReader, ChunksByTimeThenByIndexAcrossFiles)
{
    ASSERT_TRUE(start());
    enable({0, 1, 16, 128});
    // A chunk request from 3.5 s into the first file offers the chunk that starts 3 s earlier.
    requestChunk(chunkMs(0, 1) + 500, TCmdRequestChunk::kContaining);
    ASSERT_TRUE(parserHas(answer(0, 0)));
    QByteArray expected = answer(0, 0);
    // Each next chunk by the position its answer reported.
    const struct
    {
        int file;
        uint32_t chunk;
        uint64_t after;
    } next[] = {{0, 1, chunkMs(0, 0)}, {0, 2, chunkMs(0, 1)}, {0, 3, chunkMs(0, 2)}, {1, 0, chunkMs(0, 3)}};
    for (const auto& n : next) {
        requestChunk(n.after, TCmdRequestChunk::kNext);
        expected += answer(n.file, n.chunk);
        ASSERT_TRUE(parserHas(expected)) << n.file << "/" << n.chunk;
    }
    // The upper half of an index is the file number, counted from 1, and the lower half the chunk.
    // Index 4 lies one past the last chunk of file 1, and the recorder answers it with the first
    // chunk of the next file.
    EXPECT_EQ(archiveCommands(),
              (QList<QByteArray>{"GET_TIME_14/11/2023,22:13:20", "GET_INDEX_0000000100000001",
                                 "GET_INDEX_0000000100000002", "GET_INDEX_0000000100000003",
                                 "GET_INDEX_0000000100000004"}));
    const auto o = offers();
    ASSERT_EQ(o.size(), 5u);
    // The first offer has a time and no position, which is why it went out as GET_TIME; the later
    // ones have positions and went out as GET_INDEX.
    EXPECT_EQ(uint64_t(o[0].position), kNoChunk);
    EXPECT_EQ(uint64_t(o[0].time), chunkMs(0, 0));
    EXPECT_EQ(uint64_t(o[1].position), chunkPosition(1, 1));
    EXPECT_EQ(uint64_t(o[1].time), chunkMs(0, 0));
    EXPECT_EQ(uint64_t(o[4].position), chunkPosition(1, 4));
}

TEST_F(NetReader, ChunkRequestsThatOfferNothingOrAnUnknownPosition)
{
    ASSERT_TRUE(start());
    // Going back three seconds from 2999 ms would end before zero, so nothing is offered. 5500 ms
    // becomes 2500 and is cut to the whole second, 2000. For the third request no answer has
    // reported a position, so its time is offered unchanged with kNoChunk.
    requestChunk(2999, TCmdRequestChunk::kContaining);
    requestChunk(5500, TCmdRequestChunk::kContaining);
    requestChunk(123456, TCmdRequestChunk::kNext);
    ASSERT_TRUE(waitUntil([&] { return offers().size() >= 2; }));
    mThread->GetReceiver()->Flush(5000);
    const auto o = offers();
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(uint64_t(o[0].time), 2000u);
    EXPECT_EQ(uint64_t(o[0].position), kNoChunk);
    EXPECT_EQ(uint64_t(o[1].time), 123456u);
    EXPECT_EQ(uint64_t(o[1].position), kNoChunk);
}

TEST_F(NetReader, BackwardPlayAsksForTheChunkBefore)
{
    ASSERT_TRUE(start());
    enable({0, 16});
    play(kPlayBackward, chunkMs(0, 2));
    // The reset carries the direction and time to the parser; the test waits for it before it asks
    // for chunks.
    ASSERT_TRUE(waitUntil([&] { return !mParser->Notifications(mk::kVRC3Reset).empty(); }));
    const auto* reset = payloadOf<TVRC3ResetNotify>(mParser->Notifications(mk::kVRC3Reset).front());
    EXPECT_EQ(int(reset->play.direction), int(kPlayBackward));
    EXPECT_EQ(uint64_t(reset->play.time), chunkMs(0, 2));

    requestChunk(chunkMs(0, 3), TCmdRequestChunk::kContaining);
    QByteArray expected = answer(0, 2);
    ASSERT_TRUE(parserHas(expected));
    // While playing backward, kNext means the chunk before. The index sent is that of the chunk
    // just received: GET_PREV_INDEX with 2 brings chunk 1.
    for (uint32_t chunk : {1u, 0u}) {
        requestChunk(chunkMs(0, int(chunk) + 1), TCmdRequestChunk::kNext);
        expected += answer(0, chunk);
        ASSERT_TRUE(parserHas(expected)) << chunk;
    }
    EXPECT_EQ(archiveCommands(),
              (QList<QByteArray>{"GET_TIME_14/11/2023,22:13:26", "GET_PREV_INDEX_0000000100000002",
                                 "GET_PREV_INDEX_0000000100000001"}));
}

TEST_F(NetReader, PreviewOfferedAndServed)
{
    ASSERT_TRUE(start());
    enable({0, 1, 16});
    // No chunk answer has been timed yet: previews go out once the chunk clock passes its mark.
    QThread::msleep(400);
    TCmdGetPreview p;
    // One second into chunk 2 is 22:13:27. A preview is asked for at exactly this time, without
    // the three seconds that a containing request goes back.
    p.from = chunkMs(0, 2) + 1000;
    p.to = p.from + 60000;
    send(cPreviewRequestCmd(&p));
    const QByteArray expected = answer(0, 2, true);
    ASSERT_TRUE(parserHas(expected));
    const auto o = offers();
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(int(o[0].preview), 1);
    EXPECT_EQ(uint64_t(o[0].time), p.from);
    EXPECT_EQ(archiveCommands(), (QList<QByteArray>{"GOTO_TIME_14/11/2023,22:13:27"}));
    // The preview holds the first frame of each camera and nothing else.
    EXPECT_LT(expected.size(), answer(0, 2).size());
}

TEST_F(NetReader, ActivityOfOneCamera)
{
    ASSERT_TRUE(start());
    TVRC3ActivityRequest a;
    a.from = chunkMs(0, 0);
    a.to = chunkMs(0, 4);
    // Four chunks are twelve seconds, so with twelve cells a cell covers one second.
    a.cells = 12;
    a.channel = 1;
    send(cActivityRequestCmd(&a));
    ASSERT_TRUE(waitUntil([&] { return !mParser->Notifications(mk::kActivityGist).empty(); }));
    const cMemBlock gist = mParser->Notifications(mk::kActivityGist).front();
    const auto* g = payloadOf<TActivityGist>(gist);
    EXPECT_EQ(uint64_t(g->from), a.from);
    EXPECT_EQ(uint64_t(g->to), a.to);
    EXPECT_EQ(uint64_t(g->channel), 1u);
    ASSERT_EQ(uint64_t(g->count), 12u);
    ASSERT_EQ(gist.GetSize(), sizeof(TActivityGist) + 12);
    const QByteArray cells(static_cast<const char*>(gist.GetData()) + sizeof(TActivityGist), 12);
    // The recorder's block starts with eight bytes of its own, which the reader replaces with the
    // TActivityGist head; the cells behind it must be unchanged.
    EXPECT_EQ(cells, mRecorder.archive().activity(1, a.from, a.to, 12).mid(8));
    // Guards the comparison above: two blocks of zeros would be equal as well.
    EXPECT_NE(cells, QByteArray(12, '\0'));
    const auto all = mRecorder.stats().commands;
    // No channel was enabled in this test; the request itself selects its camera on the event
    // service, selector 3.
    EXPECT_TRUE(all.contains("3 ENABLE_01"));
}

TEST_F(NetReader, RefusedLoginBacksOffAndIsReportedOnce)
{
    TRecorderFaults f;
    f.refuseLogins = 2;
    ASSERT_TRUE(start(f));
    // The source asks nobody: only the remembered login is given, each time it is asked for.
    mAnswerLogin = [](const TKarn3AuthorizationRequest& r) -> std::optional<TKarn3AuthorizationRespond> {
        if (r.ask)
            return std::nullopt;
        TKarn3AuthorizationRespond a;
        a.login = r.login;
        return a;
    };
    // Clears what earlier tests logged, as the log is searched for the refusal and the digest
    // below.
    cDebugLog::ClearCapture();
    QElapsedTimer clock;
    clock.start();
    askList();
    ASSERT_TRUE(waitUntil([&] { return !sourceCommands(mk::kArchivesInfo).empty(); }));
    // Two waits after refusals, each the shortened three seconds (a coarse Qt timer may fire up
    // to 5% early): no tight loop.
    EXPECT_GE(clock.elapsed(), 2 * netproto::netMs(netproto::kRefusedRetryMs) * 95 / 100);
    EXPECT_EQ(mRecorder.stats().refused, 2);
    // The refusals are in the debug log; the digest is not.
    const QStringList log = cDebugLog::Captured();
    EXPECT_TRUE(log.join('\n').contains("login refused"));
    EXPECT_FALSE(log.join('\n').contains(digest("secret")));
    EXPECT_EQ(
        messages(mk::kMsgError, mk::kMsgConnection, "Access denied", "Login or pasword may be incorrect"),
        2u);
    // Two refusals give two error messages, but the request to ask the user goes out once.
    const auto requests = loginRequests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.ask != 0; }), 1);
}

TEST_F(NetReader, UsersLoginAfterARefusalIsWrittenOnTheSameConnection)
{
    ASSERT_TRUE(start());
    mAnswerLogin = [](const TKarn3AuthorizationRequest& r) {
        TKarn3AuthorizationRespond a;
        a.ask = r.ask;
        a.login = r.login;
        // The remembered login is wrong; the user, asked, gives the right one.
        a.login.passwordDigest = r.ask ? digest("secret") : digest("wrong");
        return std::optional(a);
    };
    askList();
    ASSERT_TRUE(waitUntil([&] { return !sourceCommands(mk::kArchivesInfo).empty(); }));
    // Longer than the wait after a refusal: no second connection follows the accepted login.
    QThread::msleep(600);
    const auto s = mRecorder.stats();
    EXPECT_EQ(s.refused, 1);
    EXPECT_EQ(s.accepted, 1);
    EXPECT_EQ(s.connections, 1);
    // The connection's selector byte was written once, before the first login only.
    EXPECT_EQ(s.reselected, 0);
}

class NetReaderGarbledLogin : public NetReader, public ::testing::WithParamInterface<TGarbledLogin>
{
};

TEST_P(NetReaderGarbledLogin, IsNeitherSuccessNorRefusal)
{
    ASSERT_TRUE(start(garbledLogin(GetParam())));
    askList();
    // The list can come only after an accepted login, so its arrival shows that the reader got
    // past the garbled answer.
    ASSERT_TRUE(waitUntil([&] { return !sourceCommands(mk::kArchivesInfo).empty(); }));
    expectGarbledLoginHandled(GetParam(), "Archives socket closed");
}

INSTANTIATE_TEST_SUITE_P(Answers, NetReaderGarbledLogin, ::testing::ValuesIn(kGarbledLogins),
                         [](const auto& info) { return std::string(info.param.name); });

struct TCutCase
{
    const char* what;
    TRecorderFaults faults;
    // Also decides which message code is expected: kMsgConnection for an error, kMsgConnecting
    // otherwise.
    uint32_t msgClass;
    const char* title;
};

class NetReaderCut : public NetReader, public ::testing::WithParamInterface<TCutCase>
{
};

// A chunk answer cut off part-way ends in the connection's notification, a new connection, the
// same request again, and the parser gets the answer exactly once, with nothing doubled.
TEST_P(NetReaderCut, AnswerIsTakenUpAfterReconnecting)
{
    ASSERT_TRUE(start(GetParam().faults));
    enable({0, 1, 16, 128});
    // 6.1 s less three seconds is 3.1 s, which lies in chunk 1; the command carries the whole
    // second, 22:13:23.
    requestChunk(chunkMs(0, 2) + 100, TCmdRequestChunk::kContaining);
    ASSERT_TRUE(parserHas(answer(0, 1)));
    // Asking for the next chunk shows that the position was taken from the repeated answer and
    // that the new connection goes on working.
    requestChunk(chunkMs(0, 1), TCmdRequestChunk::kNext);
    ASSERT_TRUE(parserHas(answer(0, 1) + answer(0, 2)));
    EXPECT_GE(messages(GetParam().msgClass,
                       GetParam().msgClass == mk::kMsgError ? mk::kMsgConnection : mk::kMsgConnecting,
                       GetParam().title),
              1u);
    EXPECT_GE(mRecorder.stats().connections, 2);
    // The first answer was cut; the request went out once more.
    EXPECT_EQ(archiveCommands().count("GET_TIME_14/11/2023,22:13:23"), 2);
}

TRecorderFaults stall()
{
    TRecorderFaults f;
    f.stallAnswers = 1;
    return f;
}
// A negative value cuts in the middle of the answer, any other after that many bytes; 20 falls
// inside the header.
TRecorderFaults closeAt(int bytes)
{
    TRecorderFaults f;
    f.closeAnswers = 1;
    f.cutAt = bytes;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NetReaderCut,
    ::testing::Values(TCutCase{"stall", stall(), mk::kMsgGeneral, "Connecting"},
                      TCutCase{"close mid-answer", closeAt(-1), mk::kMsgError, "Connection lost"},
                      TCutCase{"close inside the header", closeAt(20), mk::kMsgError, "Connection lost"}),
    [](const auto& info) {
        // The text is compared as a std::string because == on two char pointers compares
        // addresses. Test names may hold no spaces, so the descriptions cannot be used directly.
        return std::string(info.param.what == std::string("stall") ? "Stall"
                           : info.param.faults.cutAt < 0           ? "CloseMidAnswer"
                                                                   : "CloseInHeader");
    });

TEST_F(NetReader, SplitWritesAndSlowAnswers)
{
    TRecorderFaults f;
    f.splitBytes = 10;
    f.slowMs = 50;
    ASSERT_TRUE(start(f));
    enable({0, 16}); // the channel selection is written right after the login
    askList();
    ASSERT_TRUE(waitUntil([&] { return !sourceCommands(mk::kArchivesInfo).empty(); }));
    // The login and the list came in pieces of ten bytes; the much longer chunk answer gets larger
    // ones. The change is made before the request, so that it holds for the whole answer.
    f.splitBytes = 997;
    mRecorder.setFaults(f);
    requestChunk(chunkMs(0, 1), TCmdRequestChunk::kContaining);
    ASSERT_TRUE(parserHas(answer(0, 0)));
    // A loaded machine may join a few pieces in one read, but never the whole answer.
    EXPECT_GT(mParser->Deliveries(), 1u);
}

TEST_F(NetReader, PlayResetsAndReconnects)
{
    ASSERT_TRUE(start());
    enable({0});
    requestChunk(chunkMs(0, 1), TCmdRequestChunk::kContaining);
    ASSERT_TRUE(parserHas(answer(0, 0)));
    play(kPlayForward, chunkMs(1, 0));
    // Playing from a new time drops the connection on purpose. The message is therefore of the
    // general class, where a connection lost through a fault is reported as an error.
    ASSERT_TRUE(waitUntil([&] { return mRecorder.stats().connections >= 2; }));
    ASSERT_TRUE(
        waitUntil([&] { return messages(mk::kMsgGeneral, mk::kMsgConnection, "Connection lost") >= 1; }));
    // Three seconds back from chunk 1 of the second file is its chunk 0. The bytes received before
    // the play command stay in the comparison, so a repeat of the old answer would show.
    requestChunk(chunkMs(1, 1), TCmdRequestChunk::kContaining);
    ASSERT_TRUE(parserHas(answer(0, 0) + answer(1, 0)));
}

} // namespace

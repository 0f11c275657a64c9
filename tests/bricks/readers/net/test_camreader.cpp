// The live camera reader against a simulated recorder on 127.0.0.2.
#include "tests/bricks/readers/net/netfixture.h"
#include "tests/bricks/readers/net/scriptedrecorder.h"

#include "bricks/readers/net/answerframing.h"
#include "bricks/readers/net/camreader.h"
#include "bricks/readers/net/readermessages.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/container/syncscan.h"
#include "bricks/messages/container/writer.h"
#include "bricks/messages/container/headerblock.h"

#include <QThread>

using namespace netmsg;

namespace {

// Runs a camera reader against a simulated recorder and checks what reaches the parser, what the
// recorder was sent and which messages the reader gives out. start() brings up the recorder before
// the reader, since the reader is configured with the recorder's endpoint; play() then sets the
// stream going, and the received bytes collect in mParser. Reader and recorder work while the test
// runs, so a test first waits for something to arrive, with chunksArrived(), waitUntil() or the
// recorder's waitFor(), and compares afterwards.
class CamReader : public NetReaderFixture
{
protected:
    // The pace is set here over whatever the caller passed, so a test names just the faults it is
    // about. The result is null when the recorder does not start, which is why tests assert on it
    // before going on.
    CVRC3CamReader* start(TRecorderFaults faults = {})
    {
        faults.livePaceMs = 100;
        if (!startRecorder(faults, 1))
            return nullptr;
        return makeCamera();
    }
    CVRC3CamReader* makeCamera()
    {
        auto* r = makeReader<CVRC3CamReader>(
            config(FOURCC("Cam "), mRecorder.endpoint(), "admin:" + digest("secret")));
        // The parser asks again after a delivery, so the one Ask() in play() keeps the stream
        // flowing. A test that counts deliveries makes its reader without this.
        mParser->SetAskAfterEachDelivery(true);
        return r;
    }
    void play()
    {
        send(play3Cmd(0));
        mParser->Ask();
    }
    void ptz(const cMemBlock& command) { send(command); }
    static cMemBlock ptzCommand(int32_t a, int32_t b, int32_t c)
    {
        SPTZCommand p{a, b, c};
        return cPtzCmd(&p);
    }

    // Offsets of the index blocks in the bytes received.
    static std::vector<size_t> indexes(const QByteArray& bytes)
    {
        // Scans for the sync word of index blocks instead of parsing, so it also works on bytes
        // that break off in the middle of a block.
        std::vector<size_t> out;
        size_t at = 0;
        const auto all = byteView(bytes);
        while (auto hit = vrc3::findSync(all.subspan(at), vrc3::kMaskIndexVrc3)) {
            out.push_back(at + hit->offset);
            // The offset of the hit counts from at, not from the start of the bytes. Going on 4
            // bytes behind it, past the sync word, keeps the same block from being found again.
            at += hit->offset + 4;
        }
        return out;
    }
    bool chunksArrived(size_t n)
    {
        // An index block opens a chunk, so n chunks have begun by then, but the last may still be
        // incomplete.
        return waitUntil([&] { return indexes(mParser->Bytes()).size() >= n; });
    }
    size_t messages(uint32_t code, const QString& title, const QString& text = {}) const
    {
        // An empty text stands for whatever text the message has. Messages of a level other than 6
        // are not counted, so a right message at a wrong level fails the test that expects it.
        size_t n = 0;
        for (const TNotifyMessage& m : mParser->Messages(code))
            n += m.title == title && (text.isEmpty() || m.text == text) && m.level == 6;
        return n;
    }
};

TEST_F(CamReader, LiveStreamReachesTheParserAsTheRecorderSentIt)
{
    ASSERT_TRUE(start());
    play();
    ASSERT_TRUE(chunksArrived(4));
    // Copied once, since more bytes may keep arriving; the checks below then speak about the same
    // moment.
    const QByteArray got = mParser->Bytes();
    const auto at = indexes(got);
    const auto first = vrc3::parseIndexBlock(byteView(got).subspan(at[0]));
    ASSERT_TRUE(first.ok());
    QByteArray expected = mRecorder.archive().liveHeader();
    // The time of the stream is taken from the first index block received, and the chunks follow 3
    // seconds apart: a first time of 100 would give 100, 103, 106. Eight chunks are built although
    // four were waited for, to leave room for those that come in between.
    for (uint64_t k = 0; k < 8; ++k)
        expected += mRecorder.archive().liveChunk(k, first.value.time + 3 * uint32_t(k));
    // The received bytes are the prefix here, because they may stop inside a chunk.
    EXPECT_TRUE(expected.startsWith(got));
    EXPECT_EQ(mRecorder.stats().bySelector[1], 1);
    const auto requests = loginRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].login.level, 0);
    EXPECT_EQ(requests[0].login.url, mRecorder.endpoint());
    EXPECT_FALSE(sourceCommands(mk::kAuthorizationUpdate).empty());
}

TEST_F(CamReader, PtzCommandsWaitForTheLoginAndGoOutOnce)
{
    ASSERT_TRUE(start());
    const cMemBlock early = ptzCommand(1, -5, 30);
    ptz(early);
    ptz(early); // the same command along a second path
    play();
    ASSERT_TRUE(chunksArrived(1));
    ptz(ptzCommand(2, 3, 4));
    ASSERT_TRUE(mRecorder.waitFor([](const auto& s) { return s.ptz.size() >= 2; }));
    mThread->GetReceiver()->Flush(5000);
    // Comparing the whole list checks order and count together: a second PTZ_1_-5_30 would show as
    // an extra entry.
    EXPECT_EQ(mRecorder.stats().ptz, (QList<QByteArray>{"PTZ_1_-5_30\r\n", "PTZ_2_3_4\r\n"}));
}

TEST_F(CamReader, RefusedLoginIsReportedOnceAndTheUsersLoginGoesOnTheSameConnection)
{
    TRecorderFaults f;
    f.refuseLogins = 1;
    ASSERT_TRUE(start(f));
    play();
    ASSERT_TRUE(chunksArrived(2));
    // Longer than the wait after a refusal: no second connection follows the accepted login.
    QThread::msleep(600);
    EXPECT_EQ(messages(mk::kMsgConnection, "Access denied", "Login or pasword may be incorrect"), 1u);
    const auto requests = loginRequests();
    // However many plain requests there were, the refusal must lead to a single one with ask set.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.ask != 0; }), 1);
    const auto s = mRecorder.stats();
    EXPECT_EQ(s.refused, 1);
    // One refusal, a running stream and a single connection together show that the second login
    // went over the connection that had refused the first.
    EXPECT_EQ(s.connections, 1);
    EXPECT_EQ(s.reselected, 0);
}

// Address answers meant for another reader, and login answers for another address, are not
// this reader's: it keeps its address and waits for its own login.
TEST_F(CamReader, AnswersForAnotherReaderOrAddressAreIgnored)
{
    ASSERT_TRUE(start());
    // With no automatic answer from the fixture, the login answers sent below are the ones the
    // reader has to choose between.
    mAnswerLogin = [](const TKarn3AuthorizationRequest&) {
        return std::optional<TKarn3AuthorizationRespond>();
    };
    CProbeBrick other;
    SNetUrlUpdateResp moved;
    moved.url = QStringLiteral("127.0.0.9:5049");
    // The requester is another brick, so this new address is not meant for the reader under test.
    moved.requester = &other;
    send(cUrlUpdateAnswerCmd(&moved));
    send(play3Cmd(0));
    ASSERT_TRUE(waitUntil([&] { return !loginRequests().empty(); }));
    EXPECT_EQ(loginRequests().front().login.url, mRecorder.endpoint());

    TKarn3AuthorizationRespond answer;
    // Copied from the request, so the answer fits it in everything but the fields changed below.
    answer.login = loginRequests().front().login;
    answer.login.login = QStringLiteral("admin");
    answer.login.passwordDigest = digest("secret");
    // Right password, wrong address: were this answer used, the recorder would accept the login
    // and the check of accepted at the end would fail.
    answer.login.url = QStringLiteral("127.0.0.9:5049");
    send(cLoginAnswerCmd(&answer));
    mThread->GetReceiver()->Flush(5000);
    // The reader's own answer, with a wrong password, is the first login the recorder sees.
    answer.login.url = mRecorder.endpoint();
    answer.login.passwordDigest = digest("wrong");
    send(cLoginAnswerCmd(&answer));
    ASSERT_TRUE(mRecorder.waitFor([](const auto& s) { return s.refused >= 1; }));
    EXPECT_EQ(mRecorder.stats().accepted, 0);
}

// Live bytes that arrive with the login answer wait until the parser asks for them: each "datr"
// hands on one piece.
TEST_F(CamReader, LiveBytesAfterTheLoginWaitForTheParsersRequest)
{
    vrc3::TVrc3Header h;
    h.name = "live";
    h.descriptors.append({0, vrc3::kStreamVideo, "mp4v", "Camera", ""});
    QByteArray live;
    {
        vrc3::cVrc3Writer w(live);
        w.header(h);
    }
    {
        // This writer has put out no header itself, so it is given the channel types of h.
        vrc3::cVrc3Writer w(live, vrc3::eGeneration::Vrc3, vrc3::channelTypes(h));
        for (uint32_t k = 0; k < 3; ++k) {
            w.index(100 + 3 * k);
            w.record(0, byteView(QByteArray(120, char('a' + k))), 0, 0);
        }
        // Index blocks at 100, 103 and 106 open the three chunks; this one at 109 marks the end of
        // the third.
        w.index(109);
    }
    // Acceptance and stream leave in one reply, so the live bytes come right behind the login
    // answer. The lambda refers to live and runs while the recorder does: live is complete by now,
    // is not changed later and is declared earlier, so it outlives the recorder.
    cScriptedRecorder recorder(
        [&](int, int) { return cScriptedRecorder::TReply{QByteArray(netproto::kLoginAccepted) + live}; },
        [](int, int, const QByteArray&) { return cScriptedRecorder::TReply{}; });
    // Made directly and not through makeCamera(), so the parser is not set to ask again by itself.
    // The digest needs no real value, because this recorder accepts whatever login comes.
    makeReader<CVRC3CamReader>(config(FOURCC("Cam "), recorder.endpoint(), "admin:0123"));
    send(play3Cmd(0));
    // Without this wait zero deliveries would prove nothing, as the login might still be on its
    // way.
    ASSERT_TRUE(waitUntil([&] { return !sourceCommands(mk::kAuthorizationUpdate).empty(); }));
    mThread->GetReceiver()->Flush(5000);
    EXPECT_EQ(mParser->Deliveries(), 0u);
    for (size_t asked = 1; asked <= 2; ++asked) {
        mParser->Ask();
        ASSERT_TRUE(waitUntil([&] { return mParser->Deliveries() >= asked; }));
        // Gives a second delivery that nobody asked for a chance to show up in the exact count
        // below.
        mThread->GetReceiver()->Flush(5000);
        EXPECT_EQ(mParser->Deliveries(), asked);
        EXPECT_TRUE(live.startsWith(mParser->Bytes()));
    }
}

// Joins the camera fixture with a test parameter, so the test below runs once for each garbled
// login.
class CamReaderGarbledLogin : public CamReader, public ::testing::WithParamInterface<TGarbledLogin>
{
};

TEST_P(CamReaderGarbledLogin, IsNeitherSuccessNorRefusal)
{
    ASSERT_TRUE(start(garbledLogin(GetParam())));
    play();
    ASSERT_TRUE(chunksArrived(2));
    expectGarbledLoginHandled(GetParam(), "Camera socket closed");
    // The stream of the second connection starts with its header: nothing of the garbage got through.
    EXPECT_TRUE(mParser->Bytes().startsWith(mRecorder.archive().liveHeader()));
}

// The parameter's name becomes part of the test name, so GoogleTest needs it to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Answers, CamReaderGarbledLogin, ::testing::ValuesIn(kGarbledLogins),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CamReader, LostConnectionIsReportedAndMadeAgain)
{
    ASSERT_TRUE(start());
    play();
    ASSERT_TRUE(chunksArrived(2));
    // Kept before the stop, because the reader comes back to the address it was configured with
    // and the new recorder must listen there.
    const quint16 port = mRecorder.port();
    mRecorder.stop();
    ASSERT_TRUE(waitUntil(
        [&] { return messages(mk::kMsgConnection, "Connection lost", "Camera socket closed") >= 1; }));
    // Counted after the loss was reported, so the two further chunks waited for below belong to
    // the new connection.
    const size_t before = indexes(mParser->Bytes()).size();

    // The new recorder starts from a fresh configuration. Its digest must be that of the password
    // given in makeCamera(), or the login after reconnecting would not match.
    cFakeRecorder::TConfig c;
    c.port = port;
    c.archives = makeArchives(1);
    c.digest = digest("secret");
    c.faults.livePaceMs = 100;
    QString error;
    ASSERT_TRUE(mRecorder.start(c, &error)) << error.toStdString();
    ASSERT_TRUE(chunksArrived(before + 2));
    EXPECT_GE(messages(mk::kMsgConnecting, "Connecting"), 1u);
    // The new connection's stream starts with its own header.
    const QByteArray header = mRecorder.archive().liveHeader();
    EXPECT_GE(mParser->Bytes().count(header), 2);
}

} // namespace

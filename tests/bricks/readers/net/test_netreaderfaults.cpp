// The network archive reader against a recorder that answers out of line: answers over their
// caps or of the wrong kind close the connection and a new one is made; the indexing state is
// read at its first line feed and taken as ready when it never comes; an answer sent again that
// differs is taken whole.
#include "tests/bricks/readers/net/netfixture.h"
#include "tests/bricks/readers/net/scriptedrecorder.h"

#include "bricks/readers/net/answerframing.h"
#include "bricks/readers/net/netreader.h"
#include "bricks/readers/net/readermessages.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/writer.h"

using namespace netmsg;
using TReply = cScriptedRecorder::TReply;

namespace {

QByteArray u32s(std::initializer_list<uint32_t> words)
{
    QByteArray out;
    cByteWriter w(out);
    for (uint32_t v : words)
        w.u32(v);
    return out;
}

const QByteArray kOk = netproto::kLoginAccepted;

TReply accept(int, int)
{
    return {kOk};
}

class NetReaderFaults : public NetReaderFixture
{
protected:
    void start(cScriptedRecorder::tAnswer answer, cScriptedRecorder::tLogin login = accept,
               bool events = false)
    {
        mScripted = std::make_unique<cScriptedRecorder>(std::move(login), std::move(answer));
        makeReader<CVRC3NetReader>(config(FOURCC("Karn"), mScripted->endpoint(), "admin:0123", events));
    }
    void TearDown() override
    {
        NetReaderFixture::TearDown();
        EXPECT_TRUE(waitUntil([&] { return mScripted->open() == 0; }, 10000));
        mScripted.reset();
    }

    void askList()
    {
        const uint32_t unused = 0;
        send(cArchivesRequestCmd(&unused));
    }
    bool listArrives()
    {
        return waitUntil([&] { return !sourceCommands(mk::kArchivesInfo).empty(); });
    }
    size_t lost(const QString& text) const
    {
        size_t n = 0;
        for (const TNotifyMessage& m : mParser->Messages(mk::kMsgConnection))
            n += m.msgClass == mk::kMsgError && m.title == "Connection lost" && m.text == text;
        return n;
    }
    int count(int connection, const QByteArray& line) const
    {
        int n = 0;
        for (const auto& c : mScripted->commands())
            n += (connection < 0 || c.connection == connection) && c.line == line;
        return n;
    }

    std::unique_ptr<cScriptedRecorder> mScripted;
};

const QByteArray kOneFile = u32s({1, 1, 100, 200, 1});

TEST_F(NetReaderFaults, FileListOverItsCapClosesTheConnection)
{
    start([](int connection, int, const QByteArray& line) -> TReply {
        if (line == "GET_FILE_LIST_STATE")
            return {"100\n"};
        if (line == "GET_FILE_LIST")
            return {connection == 0 ? u32s({0xFFFFFFFF}) + QByteArray(1000, 'x') : kOneFile};
        return {};
    });
    askList();
    ASSERT_TRUE(listArrives());
    EXPECT_EQ(lost("Archives socket closed"), 1u);
    EXPECT_GE(mScripted->connections(), 2);
    EXPECT_EQ(cArchivesInfoCmd(sourceCommands(mk::kArchivesInfo).front()).GetRecord()->count, 1u);
}

TEST_F(NetReaderFaults, ActivityWithAWrongTagClosesTheConnection)
{
    start([](int connection, int, const QByteArray& line) -> TReply {
        if (!line.startsWith("GET_ACTIV_"))
            return {};
        QByteArray block;
        cByteWriter w(block);
        w.u32(connection == 0 ? 0x12345678u : netproto::kActivityTag);
        w.u8(1);
        w.u16(4);
        w.u8(0);
        w.bytes(QByteArray("\x01\x02\x03\x04", 4));
        return {block};
    });
    TVRC3ActivityRequest a;
    a.from = 1000;
    a.to = 5000;
    a.cells = 4;
    a.channel = 2;
    send(cActivityRequestCmd(&a));
    ASSERT_TRUE(waitUntil([&] { return !mParser->Notifications(mk::kActivityGist).empty(); }));
    EXPECT_EQ(lost("Events socket closed"), 1u);
    EXPECT_EQ(mScripted->connections(), 2);
    EXPECT_EQ(count(-1, "ENABLE_02"), 2);
}

TEST_F(NetReaderFaults, IndexStateIsReadAtItsFirstLineFeed)
{
    // The state and, in the same write, the file list that follows it.
    start([](int, int, const QByteArray& line) -> TReply {
        if (line == "GET_FILE_LIST_STATE")
            return {"100\n" + kOneFile};
        return {};
    });
    askList();
    ASSERT_TRUE(listArrives());
    EXPECT_EQ(cArchivesInfoCmd(sourceCommands(mk::kArchivesInfo).front()).GetRecord()->count, 1u);
    EXPECT_EQ(mScripted->connections(), 1);
}

TEST_F(NetReaderFaults, AnUnansweredIndexStateCountsAsReadyOnTheSameConnection)
{
    // The recorder never answers the indexing state: after its short watchdog the reader asks for
    // the file list on the same connection, without reconnecting.
    start([](int, int, const QByteArray& line) -> TReply {
        if (line == "GET_FILE_LIST")
            return {kOneFile};
        return {};
    });
    askList();
    ASSERT_TRUE(listArrives());
    EXPECT_EQ(cArchivesInfoCmd(sourceCommands(mk::kArchivesInfo).front()).GetRecord()->count, 1u);
    EXPECT_EQ(count(0, "GET_FILE_LIST_STATE"), 1);
    EXPECT_EQ(count(0, "GET_FILE_LIST"), 1);
    EXPECT_EQ(mScripted->connections(), 1);
}

TEST_F(NetReaderFaults, ALoginAnswerOfNeitherKindClosesTheConnection)
{
    start(
        [](int, int, const QByteArray& line) -> TReply {
            if (line == "GET_FILE_LIST_STATE")
                return {"100\n"};
            if (line == "GET_FILE_LIST")
                return {kOneFile};
            return {};
        },
        [](int connection, int) -> TReply {
            return {connection == 0 ? QByteArray("LENGTH=16\r\nKARN_ANSWER=NO\r\n") : kOk};
        });
    askList();
    ASSERT_TRUE(listArrives());
    EXPECT_EQ(lost("Archives socket closed"), 1u);
    EXPECT_EQ(mScripted->connections(), 2);
}

// Two versions of the same chunk answer that differ in their first record.
QByteArray chunkAnswer(char first)
{
    vrc3::TVrc3Header h;
    h.name = "two";
    h.descriptors.append({0, vrc3::kStreamVideo, "mp4v", "Camera", ""});
    h.descriptors.append({16, vrc3::kStreamSound, "ima1", "Sound", ""});
    QByteArray body;
    vrc3::cVrc3Writer bw(body, vrc3::eGeneration::Vrc3, vrc3::channelTypes(h));
    bw.index(100);
    bw.record(16, byteView(QByteArray(300, first)));
    for (int i = 0; i < 20; ++i)
        bw.record(i % 2 ? 16 : 0, byteView(QByteArray(700, char('a' + i))), 0, uint16_t(i * 100));
    QByteArray out;
    vrc3::cVrc3Writer w(out);
    w.header(h);
    w.archiveHeader({1, 0, 100, uint32_t(body.size())});
    out += body;
    w.archiveHeader({1, 0, 100, 0});
    w.index(103);
    return out;
}

// (An answer sent again that repeats what was handed on is taken up after it: the simulated
// recorder's cut answers show that.)
TEST_F(NetReaderFaults, AnAnswerSentAgainThatDiffersIsTakenWhole)
{
    const QByteArray first = chunkAnswer('X');
    const QByteArray second = chunkAnswer('Y');
    const qsizetype cut = first.size() / 2;
    start([&](int connection, int, const QByteArray& line) -> TReply {
        if (!line.startsWith("GET_TIME_"))
            return {};
        if (connection == 0)
            return {first.left(cut), true};
        return {second};
    });
    enable({0, 16});
    send(chunkRequest(103'000, TCmdRequestChunk::kContaining));
    ASSERT_TRUE(waitUntil([&] { return mParser->Bytes().endsWith(second); }));
    const QByteArray got = mParser->Bytes();
    const QByteArray before = got.left(got.size() - second.size());
    // Whole blocks of the cut answer, then the new answer from its first byte.
    EXPECT_GT(before.size(), 0);
    EXPECT_LE(before.size(), cut);
    EXPECT_TRUE(first.startsWith(before));
    EXPECT_EQ(lost("Archives socket closed"), 1u);
    // The new answer completed its request: the next one goes out.
    send(chunkRequest(100'000, TCmdRequestChunk::kNext));
    ASSERT_TRUE(waitUntil([&] { return count(1, "GET_INDEX_0000000100000001") == 1; }));
}

} // namespace

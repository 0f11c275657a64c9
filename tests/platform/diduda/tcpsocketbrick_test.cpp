// The socket brick against a real server on loopback, wired to a reader both ways.
#include "tests/platform/diduda/blocks.h"
#include "tests/platform/diduda/fixture.h"

#include "platform/diduda/tcpsocketbrick.h"
#include "platform/diduda/socketrecords.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

namespace {

using Kind = CProbeBrick::Kind;
// The brick is created with this tag, and messages that carry another tag must leave it untouched.
constexpr uint32_t kTag = FOURCC("MASt");


// Puts one socket brick and one probe reader in a ring, so that the reader's requests reach the
// socket and the socket's reports come back to the reader. The fixture owns the socket brick; the
// reader comes from make() and is held here as a plain pointer.
class SocketBrick : public BrickThreads
{
protected:
    void SetUp() override
    {
        BrickThreads::SetUp();
        // Port 0 lets the system choose a free port, so address() can give the real one only after
        // this call has succeeded.
        ASSERT_TRUE(mServer.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        mReader = make(0);
        mSocket = std::make_unique<CTcpSocketBrick>();
        TBrickConfig c;
        c.queue = receiver(0); // as a reader hands its own configuration on
        // The connection's tag travels in the first four bytes of the configuration's parameter
        // area, so it has to be there before Create is called.
        std::memcpy(c.param, &kTag, 4);
        mSocket->Create(c);
        // Both calls are needed: one puts the socket behind the reader, the other closes the ring
        // so that the socket's own output arrives at the reader.
        mSocket->ConnectAfter(mReader);
        mReader->ConnectAfter(mSocket.get());
    }
    void TearDown() override
    {
        flushAll();
        // The brick is destroyed on the thread of receiver(0), whose queue it was given, and the
        // blocking call holds TearDown until that is done, before the base fixture takes its
        // threads down. The call would deadlock if it were made from that same thread.
        QMetaObject::invokeMethod(
            receiver(0), [this] { mSocket.reset(); }, Qt::BlockingQueuedConnection);
        BrickThreads::TearDown();
    }

    QString address() const { return QStringLiteral("127.0.0.2:%1").arg(mServer.serverPort()); }

    // Asks for a connection in one of two forms: as a command pushed up, or as a data block pushed
    // down. In the ring both directions lead to the socket brick.
    void open(uint32_t tag = kTag, bool asCommand = false)
    {
        TNSAddress a;
        a.tag = tag;
        a.address = address();
        if (asCommand)
            mReader->PushUp(cSocketConnect(&a));
        else
            mReader->PushDown(cSocketOpen(&a));
    }
    void write(const QByteArray& bytes)
    {
        TNSRawData head;
        head.tag = kTag;
        mReader->PushDown(cSocketSend(head, bytes.constData(), uint32_t(bytes.size())));
    }
    // The server side of the connection, once made.
    QTcpSocket* accept()
    {
        // A connection that is already queued is taken straight away, since waitForNewConnection
        // looks for a further one and could use up its five seconds. On timeout the result is
        // null, which callers must check before use. The socket is a child of mServer, but a
        // caller may own it in a unique_ptr because deleting a child first detaches it from its
        // parent.
        if (!mServer.hasPendingConnections() && !mServer.waitForNewConnection(5000))
            return nullptr;
        return mServer.nextPendingConnection();
    }
    // Collects until count bytes are there or five seconds pass with nothing new. After a timeout
    // it returns the shorter text, so the caller's comparison fails instead of hanging.
    QByteArray readAtServer(QTcpSocket* peer, int count)
    {
        QByteArray got;
        while (got.size() < count && (peer->bytesAvailable() || peer->waitForReadyRead(5000)))
            got += peer->readAll();
        return got;
    }
    // Rebuilds the byte stream by joining the bytes that follow the record in each "oNSr" block,
    // in order of arrival. How the stream was cut into blocks is lost on purpose, since TCP does
    // not keep the sender's pieces.
    QByteArray received() const
    {
        QByteArray all;
        for (const auto& b : mReader->Blocks(Kind::Data))
            if (b.GetType() == FOURCC("oNSr")) {
                cSocketReceived r(b);
                EXPECT_EQ(r.GetRecord()->tag, kTag);
                all.append(reinterpret_cast<const char*>(r.GetExtra()), r.GetExtraSize());
            }
        return all;
    }
    std::vector<uint32_t> kinds() const
    {
        std::vector<uint32_t> out;
        for (const auto& b : mReader->Blocks(Kind::Data))
            out.push_back(b.GetType());
        return out;
    }
    // Counts from the start of the test, not from the call, so waiting for a second block of the
    // same kind needs n = 2.
    bool waitForKind(uint32_t kind, int n = 1)
    {
        return mReader->WaitUntil([&](const CProbeBrick&) {
            int seen = 0;
            for (uint32_t k : kinds())
                seen += k == kind;
            return seen >= n;
        });
    }

    QTcpServer mServer;
    CProbeBrick* mReader = nullptr;
    std::unique_ptr<CTcpSocketBrick> mSocket;
};

TEST_F(SocketBrick, WritesHeldUntilConnectedAndEveryPieceComesBackInOrder)
{
    open();
    write("LOGIN=a\r\n"); // before the connection is made
    write("PASS=b\r\n");
    std::unique_ptr<QTcpSocket> peer(accept());
    ASSERT_TRUE(peer);
    // The two writes are 9 and 8 bytes, 17 together, and must arrive in the order they were pushed
    // even though both were handed over before the server accepted.
    EXPECT_EQ(readAtServer(peer.get(), 17), QByteArray("LOGIN=a\r\nPASS=b\r\n"));

    QByteArray sent;
    for (int i = 0; i < 50; ++i) {
        // Numbers padded to four digits, such as 0007, make 200 bytes in which a lost, repeated or
        // swapped piece shows up in the comparison.
        QByteArray piece = QByteArray::number(i).rightJustified(4, '0');
        peer->write(piece);
        peer->flush();
        sent += piece;
    }
    // Waiting for at least the expected size lets surplus bytes through to the comparison below,
    // where they fail as a mismatch and not as a timeout.
    ASSERT_TRUE(mReader->WaitUntil([&](const CProbeBrick&) { return received().size() >= sent.size(); }));
    EXPECT_EQ(received(), sent);
}

TEST_F(SocketBrick, PeerCloseIsReportedOnceAfterTheLastBytes)
{
    open(kTag, true); // the command form connects too
    std::unique_ptr<QTcpSocket> peer(accept());
    ASSERT_TRUE(peer);
    peer->write("LENGTH=16\r\nKARN_ANSWER=OK\r\n");
    peer->flush();
    // Qt sends what is still in the write buffer before it closes, so the answer precedes the end
    // of the stream.
    peer->disconnectFromHost();
    ASSERT_TRUE(waitForKind(FOURCC("oNSe")));
    // Lets work still under way finish, so that a second end report or late bytes would be seen by
    // the checks below.
    flushAll();
    const auto k = kinds();
    EXPECT_EQ(received(), QByteArray("LENGTH=16\r\nKARN_ANSWER=OK\r\n"));
    EXPECT_EQ(k.back(), FOURCC("oNSe"));
    EXPECT_EQ(std::count(k.begin(), k.end(), FOURCC("oNSe")), 1);
    cSocketEnd end(mReader->Blocks(Kind::Data).back());
    EXPECT_EQ(end.GetRecord()->tag, kTag);
    EXPECT_EQ(end.GetRecord()->error, uint32_t(QAbstractSocket::RemoteHostClosedError));
}

TEST_F(SocketBrick, RefusedConnectionIsReported)
{
    // The port is noted before the listener closes. Nothing listens there afterwards, so the
    // system refuses the connection.
    const quint16 port = mServer.serverPort();
    mServer.close();
    TNSAddress a;
    a.tag = kTag;
    a.address = QStringLiteral("127.0.0.2:%1").arg(port);
    mReader->PushDown(cSocketOpen(&a));
    ASSERT_TRUE(waitForKind(FOURCC("oNSe")));
    EXPECT_EQ(cSocketEnd(mReader->Blocks(Kind::Data).back()).GetRecord()->error,
              uint32_t(QAbstractSocket::ConnectionRefusedError));
}

TEST_F(SocketBrick, AddressWithoutPortIsReportedAtOnce)
{
    TNSAddress a;
    a.tag = kTag;
    // With no ":port" part the end report carries kNSBadAddress, not a socket error from Qt.
    a.address = QStringLiteral("127.0.0.2");
    mReader->PushDown(cSocketOpen(&a));
    ASSERT_TRUE(waitForKind(FOURCC("oNSe")));
    EXPECT_EQ(cSocketEnd(mReader->Blocks(Kind::Data).back()).GetRecord()->error, kNSBadAddress);
}

TEST_F(SocketBrick, CloseOfAnOpenConnectionIsReportedThenSyncAnswered)
{
    open();
    std::unique_ptr<QTcpSocket> peer(accept());
    ASSERT_TRUE(peer);
    // The server side is sent nothing in this test, so the wait normally runs out and the
    // connected state decides.
    ASSERT_TRUE(peer->waitForReadyRead(100) || peer->state() == QAbstractSocket::ConnectedState);
    TNSRawData close;
    close.tag = kTag;
    mReader->PushDown(cSocketClose(&close));
    TNSBase sync;
    sync.tag = kTag;
    // The sync is pushed after the close, so its answer marks the point where the close has been
    // dealt with. Exactly two blocks are expected, the end report first.
    mReader->PushDown(cSocketSync(&sync));
    ASSERT_TRUE(waitForKind(FOURCC("oNSy")));
    flushAll();
    const auto k = kinds();
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0], FOURCC("oNSe"));
    EXPECT_EQ(cSocketEnd(mReader->Blocks(Kind::Data)[0]).GetRecord()->error, kNSClosedByRequest);
    EXPECT_EQ(cSocketSynced(mReader->Blocks(Kind::Data)[1]).GetRecord()->tag, kTag);
    EXPECT_TRUE(peer->state() == QAbstractSocket::UnconnectedState || peer->waitForDisconnected(5000));

    // Closing again with nothing open says nothing.
    mReader->PushDown(cSocketClose(&close));
    // This answer again serves as a marker: a report of the second close would have come before
    // it. The total of three is one end report and two sync answers.
    mReader->PushDown(cSocketSync(&sync));
    ASSERT_TRUE(waitForKind(FOURCC("oNSy"), 2));
    EXPECT_EQ(kinds().size(), 3u);
}

TEST_F(SocketBrick, MessagesOfAnotherConnectionAndNotificationsAreLeftAlone)
{
    open(FOURCC("TASt"));
    TNSBase sync;
    sync.tag = FOURCC("EvSt");
    mReader->PushDown(cSocketSync(&sync));
    TNote note;
    mReader->PushDown(cNoteBlock(&note)); // the socket must not send it back round the cycle
    flushAll();
    // Only after the queues are flushed does silence mean anything: the open with the foreign tag
    // must lead to no connection, and neither the sync nor the note may come back to the reader.
    EXPECT_FALSE(mServer.waitForNewConnection(100));
    EXPECT_TRUE(mReader->Arrivals().empty());
}

} // namespace

namespace {

// Adds up payload bytes only; end reports and sync answers in the same list do not count.
uint64_t receivedBytes(const std::vector<cMemBlock>& blocks)
{
    uint64_t n = 0;
    for (const auto& b : blocks)
        if (b.GetType() == FOURCC("oNSr"))
            n += uint64_t(cSocketReceived(b).GetExtraSize());
    return n;
}

// A peer that sends far more than its reader takes up: the brick stops reading while the bytes it
// handed on are still held, and reads the rest once they are let go.
TEST_F(SocketBrick, StopsReadingWhileTheReaderHoldsWhatItWasGiven)
{
    open();
    std::unique_ptr<QTcpSocket> peer(accept());
    ASSERT_TRUE(peer);
    // 40 MiB are offered in 40 pieces of 1 MiB, and the brick is expected to stop at around 8 MiB.
    constexpr uint64_t kSent = 40u << 20;
    constexpr uint64_t kBound = 8u << 20;
    const QByteArray piece(1 << 20, 'x');
    for (uint64_t i = 0; i < kSent / uint64_t(piece.size()); ++i)
        peer->write(piece);
    // Moves bytes from the peer's buffer to the system, giving up after ten waits of 20 ms. The
    // limit matters because a brick that has stopped reading leaves the buffer full for good.
    const auto pushOut = [&] {
        for (int i = 0; i < 10 && peer->bytesToWrite() > 0; ++i)
            peer->waitForBytesWritten(20);
    };

    // The probe keeps every block it gets.
    ASSERT_TRUE(mReader->WaitUntil([&](const CProbeBrick& r) {
        pushOut();
        return receivedBytes(r.Blocks(Kind::Data)) >= kBound;
    }));
    // Five more rounds, up to about a second, give a brick that failed to stop the time to run
    // past the limit.
    for (int i = 0; i < 5; ++i)
        pushOut();
    // The allowance of 2 MiB over the bound makes the ceiling 10 MiB. Bytes still waiting in the
    // peer show that the stop reached all the way back to the sender.
    EXPECT_LE(receivedBytes(mReader->Blocks(Kind::Data)), kBound + (2u << 20));
    EXPECT_GT(peer->bytesToWrite(), 0);

    uint64_t total = 0;
    ASSERT_TRUE(mReader->WaitUntil(
        [&](const CProbeBrick&) {
            pushOut();
            // Taking the blocks away from the probe is what lets the brick read on. Each batch is
            // counted once and then gone, so the sum must end at exactly 40 MiB.
            total += receivedBytes(mReader->TakeData());
            return total >= kSent;
        },
        60000));
    EXPECT_EQ(total, kSent);
}

} // namespace

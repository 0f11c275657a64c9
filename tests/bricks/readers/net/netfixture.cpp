/*
 * Runs a network reader between a source probe and an echo parser, with all three bricks sharing
 * one worker thread's queue. A test normally starts the recorder, builds a config, makes the
 * reader and then queues commands to it. Login requests travel up to the source probe, whose hook
 * puts the answer into the reader's control queue. Archive bytes travel down to the echo parser,
 * which sends the blocks it finds back up. The test thread looks at the results through copies:
 * the parser guards its byte store with a mutex, and the probes hand out lists of blocks.
 */
#include "tests/bricks/readers/net/netfixture.h"

#include "bricks/readers/net/camreader.h"
#include "bricks/readers/net/netreader.h"
#include "bricks/readers/net/readermessages.h"

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/streamreader.h"
#include "tests/support/bricks/blockkinds.h"
#include "tests/support/testenv.h"

#include <QCryptographicHash>
#include <QTest>

#include <algorithm>

using namespace netmsg;

bool waitUntil(const std::function<bool()>& ready, int timeoutMs)
{
    return QTest::qWaitFor(ready, timeoutMs);
}

cMemBlock cEchoParser::dataRequest()
{
    const uint32_t unused = 0;
    return cDataRequestCmd(&unused);
}

bool cEchoParser::onData(const cMemBlock& block)
{
    // Other kinds get false back and touch neither the stored bytes nor the delivery count.
    if (block.GetType() != mk::kRawData)
        return false;
    // The blocks are reported before the bytes show, so that a test that sees the bytes knows
    // the reader has the reports in its queue.
    echo(QByteArray(static_cast<const char*>(block.GetData()), qsizetype(block.GetSize())));
    // Asking comes after echo(), so the reports of this delivery are sent ahead of the request for
    // the next one.
    if (mAskAgain)
        SendCmd(dataRequest());
    return true;
}

// Walks everything received so far and reports the blocks not reported yet.
void cEchoParser::echo(const QByteArray& more)
{
    QByteArray bytes;
    size_t from;
    {
        // The walk uses a local copy so that mMutex is not held while SendCmd runs. Until the
        // second lock below, Bytes() still returns the earlier content. Calls must come one at a
        // time, because the assignment at the end would overwrite bytes stored by another call in
        // between.
        std::lock_guard lock(mMutex);
        bytes = mBytes + more;
        from = mEchoedUpTo;
    }
    // Each delivery is walked again from the first byte, since a block may be spread over several
    // deliveries. If the last whole item ended at 400 and the next one is cut off, the mark stays
    // at 400. The next delivery passes over all items below 400 and reports the one at 400 once it
    // is complete.
    vrc3::cVrc3StreamReader reader(byteView(bytes));
    vrc3::cVrc3StreamReader::TItem item;
    while (reader.next(item)) {
        using eItem = vrc3::cVrc3StreamReader::eItem;
        if (item.kind == eItem::Truncated || item.kind == eItem::Skipped || item.offset < from)
            continue;
        switch (item.kind) {
        case eItem::Header:
            // This report carries no payload; its kind alone tells that the header was found.
            SendCmd(cRawDataBlock(nullptr, 0, mk::kVRC3Header));
            break;
        case eItem::ArchiveHeader:
            SendCmd(cArchiveHeaderBlock(&item.archiveHeader));
            break;
        case eItem::Index: {
            const IDX_T index{item.index.time, item.index.secondWord, 0};
            SendCmd(cIndexBlock(&index));
            break;
        }
        default:
            break;
        }
        // The mark also moves past items of kinds that are not reported, but not past truncated or
        // skipped ones, which leave the loop body earlier.
        from = item.offset + item.size;
    }
    // Bytes, delivery count and mark change under one lock, after all reports have been sent.
    std::lock_guard lock(mMutex);
    mBytes = bytes;
    ++mDeliveries;
    mEchoedUpTo = from;
}

bool cEchoParser::onNotify(const cMemBlock& block)
{
    // Recording comes first, so a notification is kept for the test even when it is no chunk offer
    // or its payload cannot be read.
    CProbeBrick::onNotify(block);
    if (notifySubKind(block) == mk::kVRC3ChunkAvailable) {
        if (const auto* offer = payloadOf<TVRC3ChunkRequestNotify>(block)) {
            // The offered chunk is named first and its data requested second; the reader gets the
            // two commands in that order.
            SendCmd(cChunkInfoCmd(&offer->info));
            SendCmd(dataRequest());
        }
    }
    return true;
}

QByteArray cEchoParser::Bytes() const
{
    std::lock_guard lock(mMutex);
    return mBytes;
}

size_t cEchoParser::Deliveries() const
{
    std::lock_guard lock(mMutex);
    return mDeliveries;
}

std::vector<cMemBlock> cEchoParser::Notifications(uint32_t subKind) const
{
    const std::vector<cMemBlock> all = Blocks(Kind::Notify);
    // A subKind of 0 stands for no filter.
    return subKind == 0 ? all : ofKind(all, subKind);
}

std::vector<TNotifyMessage> cEchoParser::Messages(uint32_t code) const
{
    std::vector<TNotifyMessage> out;
    // A code of 0 matches every message, and blocks without a readable message payload are left
    // out.
    for (const cMemBlock& b : Notifications(mk::kNotifyMessage))
        if (const auto* m = payloadOf<TNotifyMessage>(b); m && (code == 0 || m->code == code))
            out.push_back(*m);
    return out;
}

// The result is the lower-case hex MD5 of the password's UTF-8 bytes. startRecorder() gives the
// recorder the digest of "secret" in this form.
QString NetReaderFixture::digest(const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

void NetReaderFixture::SetUp()
{
    // Every time-out and retry of the readers, fifty times shorter.
    qputenv("OSTROVID_NET_TIME_SCALE", "0.02");
    // The worker thread has to run before config() or makeReader() is called, as both take its
    // receiver as the bricks' queue.
    mThread = std::make_unique<cWorkerThread>();
    ASSERT_TRUE(mThread->create());
    mAnswerLogin = [](const TKarn3AuthorizationRequest& r) {
        TKarn3AuthorizationRespond a;
        a.ask = r.ask;
        a.login = r.login;
        return std::optional(a);
    };
}

void NetReaderFixture::TearDown()
{
    // The reader goes before its neighbours. mParser is still null when the test supplied its own
    // parser; that one is in mOthers and goes in the next loop.
    for (CBrick* b : {mReader, static_cast<CBrick*>(mParser), static_cast<CBrick*>(mSource)})
        destroyBrick(b);
    for (CBrick* b : mOthers)
        destroyBrick(b);
    // Work done in one flush may post more work to the same queue, so one pass could leave some
    // behind.
    for (int round = 0; round < 3; ++round)
        mThread->GetReceiver()->Flush(10000);
    // The reader's connections went with it: the recorder sees none left open.
    EXPECT_TRUE(mRecorder.waitFor([](const cFakeRecorder::TStats& s) { return s.open == 0; }, 10000))
        << mRecorder.stats().open << " connections left open";
    mRecorder.stop();
    // The thread goes last, because its receiver is the queue the bricks were built on.
    mThread.reset();
}

QStringList NetReaderFixture::makeArchives(int files)
{
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        // File names count from 1 while start times count from 0. Each file lasts 12 seconds and
        // starts 100 seconds after the one before, so recording1 covers 1700000000 to 1700000012,
        // recording2 starts at 1700000100, and 88 seconds between them are empty.
        const QString path = ovtest::tempDir() + QStringLiteral("/recording%1.vrc3").arg(i + 1);
        const ovtest::RunResult r = ovtest::run(QStringLiteral("vrc3gen"), {"--video",
                                                                            "0:mpeg4:160x120:5",
                                                                            "--video",
                                                                            "1:mjpeg:160x120:4",
                                                                            "--piece",
                                                                            "1500",
                                                                            "--sound",
                                                                            "16:ima",
                                                                            "--text",
                                                                            "128:t%1",
                                                                            "--event",
                                                                            "250:4500:Door open",
                                                                            "--event",
                                                                            "250:10000:Door closed",
                                                                            "--activity",
                                                                            "--duration",
                                                                            "12000",
                                                                            "--start",
                                                                            QString::number(startSeconds(i)),
                                                                            path});
        // A generator failure marks the test as failed but does not stop it; the path is still
        // added to the list.
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        paths.append(path);
    }
    return paths;
}

bool NetReaderFixture::startRecorder(const TRecorderFaults& faults, int files)
{
    cFakeRecorder::TConfig c;
    c.port = 0;
    c.archives = makeArchives(files);
    c.digest = digest(QStringLiteral("secret"));
    c.faults = faults;
    QString error;
    const bool ok = mRecorder.start(c, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return ok;
}

TBrickConfig NetReaderFixture::config(uint32_t inKind, const QString& address, const QString& loginPair,
                                      bool events)
{
    TBrickConfig c;
    c.queue = mThread->GetReceiver();
    c.brickClass = FOURCC("Read");
    c.inFormat = FOURCC("vrc3");
    c.inKind = inKind;
    c.outFormat = FOURCC("vrc3");
    c.outKind = FOURCC("RDat");
    const std::string address8 = address.toStdString();
    const std::string login8 = loginPair.toStdString();
    TBrickConfig::SetText(c.param, address8);
    TBrickConfig::SetText(c.param2, login8);
    // The events flag is a byte of 1 placed after the login text, with one byte between them. A
    // login of 10 bytes leaves index 10 as the separator and puts the flag at index 11. The length
    // counts UTF-8 bytes, not characters, and the flag is written only if its index lies inside
    // the field.
    if (events && login8.size() + 1 < TBrickConfig::kTextSize)
        c.param2[login8.size() + 1] = 1;
    return c;
}

template <class R> R* NetReaderFixture::makeReader(const TBrickConfig& c, CBrick* parser)
{
    TBrickConfig neighbours;
    neighbours.queue = mThread->GetReceiver();
    auto source = std::make_unique<CProbeBrick>();
    source->Create(neighbours);
    mSource = source.release();
    // With a parser passed in, mParser stays null, so helpers that read from it, such as
    // expectGarbledLoginHandled(), need the echo parser.
    if (!parser) {
        auto echo = std::make_unique<cEchoParser>();
        echo->Create(neighbours);
        mParser = echo.release();
        parser = mParser;
    } else {
        mOthers.push_back(parser);
    }
    R* reader = static_cast<R*>(createBrickOf<R>(c));
    mReader = reader;
    mSource->ConnectOwned(mReader);
    parser->ConnectAfter(mReader);
    // The hook looks up mAnswerLogin at each request, so a replacement set after the reader was
    // built is used too. An empty answer leaves the request open, and the reader gets nothing
    // back.
    mSource->SetHook([this](CProbeBrick&, const CProbeBrick::Arrival& a) {
        if (a.type != mk::kAuthorizationRequest)
            return;
        const auto* request = payloadOf<TKarn3AuthorizationRequest>(a.block);
        if (!request)
            return;
        if (const auto answer = mAnswerLogin(*request))
            mReader->enqueueControl(cLoginAnswerCmd(&*answer));
    });
    return reader;
}

// The template's body is visible only in this source file, so each reader type used by the tests
// needs an instantiation here; without it the test would not link.
template CVRC3NetReader* NetReaderFixture::makeReader<CVRC3NetReader>(const TBrickConfig&, CBrick*);
template CVRC3CamReader* NetReaderFixture::makeReader<CVRC3CamReader>(const TBrickConfig&, CBrick*);

void NetReaderFixture::enable(std::initializer_list<int> channels)
{
    for (int c : channels) {
        // The bitset throws for a channel outside 0 to 255, before any command for it is sent.
        mEnabled.set(size_t(c));
        TChannelOn on;
        on.channel = uint32_t(c);
        send(cChannelOnCmd(&on));
    }
}

std::vector<TKarn3AuthorizationRequest> NetReaderFixture::loginRequests() const
{
    std::vector<TKarn3AuthorizationRequest> out;
    for (const cMemBlock& b : mSource->Blocks(CProbeBrick::Kind::Control))
        if (b.GetType() == mk::kAuthorizationRequest)
            if (const auto* r = payloadOf<TKarn3AuthorizationRequest>(b))
                out.push_back(*r);
    return out;
}

void NetReaderFixture::expectGarbledLoginHandled(const TGarbledLogin& c, const QString& socketClosed) const
{
    // The figures are read once, without waiting, so the caller must first have waited for the
    // second login to succeed.
    const auto s = mRecorder.stats();
    EXPECT_EQ(s.garbled, 1);
    EXPECT_EQ(s.refused, 0);
    EXPECT_EQ(s.accepted, 1);
    // One garbled and one accepted login make exactly two connections; a further retry would show
    // up as a third.
    EXPECT_EQ(s.connections, 2);
    const auto requests = loginRequests();
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const auto& r) { return r.ask != 0; }));
    size_t denied = 0, lost = 0;
    for (const TNotifyMessage& m : mParser->Messages(mk::kMsgConnection)) {
        denied += m.title == "Access denied";
        lost += m.msgClass == mk::kMsgError && m.title == "Connection lost" && m.text == socketClosed;
    }
    EXPECT_EQ(denied, 0u);
    // Garbage that closes the connection must give exactly one loss report with the expected text,
    // and plain noise none.
    EXPECT_EQ(lost, c.closes ? 1u : 0u);
    size_t connecting = 0;
    for (const TNotifyMessage& m : mParser->Messages(mk::kMsgConnecting))
        connecting += m.msgClass == mk::kMsgGeneral && m.title == "Connecting";
    // Noise is dropped and the login's watchdog makes the next connection.
    if (!c.closes) {
        EXPECT_GE(connecting, 1u);
    }
}

std::vector<cMemBlock> NetReaderFixture::sourceCommands(uint32_t kind) const
{
    return ofKind(mSource->Blocks(CProbeBrick::Kind::Control), kind);
}

// The archive source loaded by the brick loader and driven by the test controller: generated
// archives as a file, a folder, a recorder disk and served by a simulated recorder play video,
// sound, text and GPS up to the decoders' input, forward, backward and chunk by chunk, with the
// archive's time range; a refused recorder login is asked of the user once and play goes on.
#include "tests/bricks/sources/chainrun.h"

#include "tests/bricks/readers/disk/diskfixture.h"

#include "devicelogin/loginstore.h"
#include "devicelogin/passwordhash.h"
#include "tools/fake-recorder/recorderhost.h"
#include "bricks/sources/saver/saver.h"
#include "bricks/sources/base/sourcebrick.h"
#include "tests/support/testenv.h"

#include "bricks/messages/catalogue/blocks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

using namespace sourcetest;

namespace {

// Each test takes a generated archive, opens a test controller on it with one stream per wanted
// channel, asks for the time range and waits for it, then plays, waits until the streams are
// ready, and pulls chunks whose start times and block counts are compared with the generated
// rates. The steps build on each other: the range gives the play position, and chunks are asked
// for only after the ready wait. Archives are kept by name in a shared folder, so tests reuse
// them. The recorder fixture adds a simulated recorder serving such an archive, with its login, to
// the same checks.
constexpr uint32_t S = 1700000000;
// Archives are generated with starts in seconds, while ranges and chunks are in milliseconds. The
// 64-bit type matters: S * kMs is 1,700,000,000,000, which would overflow the 32-bit S.
constexpr uint64_t kMs = 1000;

QString dataDir()
{
    // The lambda runs on the first call only, so the folder is made once and later calls return
    // the same path.
    static const QString d = [] {
        const QString f = ovtest::tempDir() + QStringLiteral("/sources");
        QDir().mkpath(f);
        return f;
    }();
    return d;
}

// Video on 0 (mjpeg, 5 fps), sound on 16, text on 128, GPS on 253.
QString generate(const QString& name, uint32_t start, int durationMs)
{
    // The name alone decides whether an archive is made anew: for an existing file, start and
    // duration are ignored. A name therefore has to go with the same values wherever it is used,
    // as "one.vrc3" does with S and 9000.
    const QString path = dataDir() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    // The name may carry a folder of its own, such as "folder/late.vrc3", so the parent is made
    // before the generator writes there.
    QDir().mkpath(QFileInfo(path).path());
    const auto r =
        ovtest::run(QStringLiteral("vrc3gen"),
                    {"--video", "0:mjpeg:96x64:5", "--sound", "16:ima", "--text", "128:hello", "--gps",
                     "--start", QString::number(start), "--duration", QString::number(durationMs), path});
    // A fatal assertion needs a void function, and this one returns the path, so a failed run is
    // only recorded here and the path is returned all the same.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return path;
}

// The order is relied on: streams are opened in it, so results at index 0 to 3 are video, sound,
// text and GPS, which is how expectWholeChunk reads them.
const std::vector<uint32_t> kChannels{0, 16, 128, 253};

// Opens one stream per entry of kChannels, then asks for the time range. The answer comes later,
// so callers wait for it with waitTimeRange before using a position from it.
void openAndAsk(cTestController& controller, const TBrickConfig& config)
{
    std::vector<cTestController::TWanted> wanted;
    for (uint32_t ch : kChannels)
        wanted.push_back({ch, 0});
    ASSERT_TRUE(controller.Open(config, wanted));
    controller.RequestTimeRange();
}

// The blocks of each kind a whole 3 s chunk carries at these rates.
void expectWholeChunk(const std::vector<TChunk>& round)
{
    // Fatal, because the lines below index all four entries.
    ASSERT_EQ(round.size(), 4u);
    // 5 frames a second for 3 s make 15 blocks. The other counts come to ten sound blocks and one
    // text or GPS block a second.
    EXPECT_EQ(round[0].count(mk::kCodedVideo), 15);
    EXPECT_EQ(round[1].count(mk::kCodedSound), 30);
    EXPECT_EQ(round[2].count(mk::kEncodedText), 3);
    EXPECT_EQ(round[3].count(mk::kEncodedText), 3);
    // The streams have to move in step: within one round each one must deliver the chunk with the
    // same start time.
    for (const TChunk& c : round)
        EXPECT_EQ(c.start, round.front().start);
}

// Reduces chunks to their start times, so that one comparison of whole lists catches a missing,
// repeated or misplaced chunk.
std::vector<uint64_t> starts(const std::vector<TChunk>& chunks)
{
    std::vector<uint64_t> out;
    for (const TChunk& c : chunks)
        out.push_back(c.start);
    return out;
}

class SourceChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ovtest::haveTool(QStringLiteral("ffmpeg")))
            GTEST_SKIP() << "ffmpeg is needed to make the test archives";
    }

    struct TPlayCase
    {
        uint64_t rangeStart;            // the time range's start
        uint64_t lastChunk;             // the range reaches at least this chunk's start
        // Ascending. It may begin before rangeStart, as it does for the network archive.
        std::vector<uint64_t> forward;  // chunks played forward from the range's start
        // Descending, so its last entry is the earliest chunk.
        std::vector<uint64_t> backward; // chunks played backward from the last chunk
    };

    // The range, a forward play from its start over every chunk, and a backward one from the last.
    void playsForwardAndBack(cTestController& controller, const TPlayCase& c)
    {
        uint64_t start = 0;
        uint64_t end = 0;
        // Every stream must report the range by itself. The end is only bounded from below, since
        // it lies somewhere past the start of the last chunk.
        for (const auto& ch : controller.Channels()) {
            ASSERT_TRUE(waitTimeRange(ch, start, end)) << ch.channel;
            EXPECT_EQ(start, c.rangeStart);
            EXPECT_GE(end, c.lastChunk);
        }
        // The controller's own answer must match what the streams reported; start and end still
        // hold the last channel's values here.
        uint64_t s = 0, e = 0;
        controller.GetTimeRange(s, e);
        EXPECT_EQ(s, start);
        EXPECT_EQ(e, end);
        // The earliest chunk either direction reaches: the front of the ascending list or the back
        // of the descending one. It can be lower than the range's start, so rangeStart would not
        // do as the lower bound.
        const uint64_t low = std::min(c.forward.front(), c.backward.back());

        controller.Play(c.rangeStart);
        ASSERT_TRUE(waitReady(controller, 1));
        auto forward = playChunks(controller, c.rangeStart, low, c.lastChunk);
        ASSERT_EQ(forward.size(), kChannels.size());
        EXPECT_EQ(starts(forward[0]), c.forward);
        // The result is grouped by channel, while expectWholeChunk wants one chunk of every
        // channel. Round k therefore collects the k-th chunk of each stream, which needs all
        // streams to have returned as many chunks as the video one.
        for (size_t k = 0; k < forward[0].size(); ++k) {
            std::vector<TChunk> round;
            for (const auto& ch : forward)
                round.push_back(ch[k]);
            expectWholeChunk(round);
        }

        // The second play on the same controller, so the wait below passes 2 where the first
        // passed 1.
        controller.Play(c.lastChunk, kPlayBackward);
        ASSERT_TRUE(waitReady(controller, 2));
        auto backward = playChunks(controller, c.lastChunk, low, c.lastChunk);
        // Only start times are compared in this direction, because the network archive's last
        // backward chunk is empty and would fail the block counts.
        for (const auto& ch : backward)
            EXPECT_EQ(starts(ch), c.backward);
    }
};

TEST_F(SourceChain, FilePlaysEveryChannelForwardAndBackward)
{
    const QString file = generate(QStringLiteral("one.vrc3"), S, 9000);
    cTestController controller;
    openAndAsk(controller, cTestController::FileConfig(file));
    // 9 s in chunks of 3 s give three chunks, at S, S + 3 and S + 6 seconds; the backward list is
    // the same three reversed.
    playsForwardAndBack(controller, {S * kMs,
                                     (S + 6) * kMs,
                                     {S * kMs, (S + 3) * kMs, (S + 6) * kMs},
                                     {(S + 6) * kMs, (S + 3) * kMs, S * kMs}});
}

TEST_F(SourceChain, ActivityAndPreviewRequestsAreAnsweredThroughTheVideoStream)
{
    const QString file = generate(QStringLiteral("one.vrc3"), S, 9000);
    cTestController controller;
    openAndAsk(controller, cTestController::FileConfig(file));
    uint64_t start = 0, end = 0;
    ASSERT_TRUE(waitTimeRange(controller.Channels().front(), start, end));
    controller.Play(start);
    ASSERT_TRUE(waitReady(controller));
    const CProbeBrick& video = *controller.Channel(0)->input;
    // Looks through everything the video input has received so far, so an answer that came before
    // the wait began counts too. It gives up after 20 s.
    const auto arrived = [&](const std::function<bool(const CProbeBrick::Arrival&)>& match) {
        return video.WaitUntil(
            [&](const CProbeBrick& p) {
                for (const auto& a : p.Arrivals())
                    if (match(a))
                        return true;
                return false;
            },
            20000);
    };
    // Nine seconds asked for with a count of 9, which the answer must repeat for channel 0.
    controller.RequestActivity(start, start + 9000, 9);
    // The notification's kind is checked before its payload is read as TActivityGist; a block of
    // another kind gives null and does not match.
    EXPECT_TRUE(arrived([](const auto& a) {
        const auto* gist =
            notifySubKind(a.block) == mk::kActivityGist ? payloadOf<TActivityGist>(a.block) : nullptr;
        return gist && gist->channel == 0 && gist->count == 9;
    }));
    // A preview is made between chunks, once the play's first chunk has been served.
    ASSERT_FALSE(requestChunk(controller, start, TCmdRequestChunk::kContaining).empty());
    controller.RequestPreview(start + 3000, start + 9000);
    EXPECT_TRUE(arrived([](const auto& a) { return a.type == mk::kCodedPreview; }));
}

TEST_F(SourceChain, FolderPlaysItsFilesInTimeOrder)
{
    // The later recording is generated first, so the order of creation does not match the order in
    // time. The early file holds the chunks at S and S + 3, the late one the chunk at S + 6, and
    // the expected lists are those of a single 9 s file.
    generate(QStringLiteral("folder/late.vrc3"), S + 6, 3000);
    generate(QStringLiteral("folder/early.vrc3"), S, 6000);
    cTestController controller;
    openAndAsk(controller, cTestController::FileConfig(dataDir() + QStringLiteral("/folder")));
    playsForwardAndBack(controller, {S * kMs,
                                     (S + 6) * kMs,
                                     {S * kMs, (S + 3) * kMs, (S + 6) * kMs},
                                     {(S + 6) * kMs, (S + 3) * kMs, S * kMs}});
}

TEST_F(SourceChain, RecorderDiskPlaysItsRecordings)
{
    using namespace diskfixture;
    // The two recordings adjoin: the first covers S to S + 6 and the second starts right there, so
    // play must cross from one to the other without a gap.
    TGenerated a;
    a.start = S;
    a.durationMs = 6000;
    TGenerated b;
    b.start = S + 6;
    b.durationMs = 3000;
    TDiskSpec spec;
    spec.name = QStringLiteral("source-disk");
    spec.signature = 0x5eed0901;
    const TDisk disk = MakeDisk(spec, {GeneratedRecording("40", a), GeneratedRecording("41", b)});
    ASSERT_TRUE(disk.error.isEmpty()) << disk.error.toStdString();
    qputenv("OSTROVID_DISK_IMAGES", disk.path.toLocal8Bit());

    cTestController controller;
    ASSERT_TRUE(controller.Open(cTestController::DiskConfig(disk.PartitionName())));
    // The disk recordings carry video on 0, sound on 16 and text on 128.
    for (uint32_t ch : {0u, 16u, 128u})
        ASSERT_NE(controller.AddChannel(ch), nullptr);
    // Asked once the channels exist, because the wait below reads the answer from the first of
    // them.
    controller.RequestTimeRange();
    uint64_t start = 0, end = 0;
    ASSERT_TRUE(waitTimeRange(controller.Channels().front(), start, end));
    EXPECT_EQ(start, S * kMs);
    EXPECT_GE(end, (S + 6) * kMs);
    controller.Play(S * kMs);
    ASSERT_TRUE(waitReady(controller));
    const auto chunks = playChunks(controller, S * kMs, S * kMs, (S + 6) * kMs);
    EXPECT_EQ(starts(chunks[0]), (std::vector<uint64_t>{S * kMs, (S + 3) * kMs, (S + 6) * kMs}));
    int frames = 0;
    for (const TChunk& c : chunks[0])
        frames += c.count(mk::kCodedVideo);
    EXPECT_EQ(frames, 45); // 5 frames a second for 9 s
    for (const TChunk& c : chunks[1])
        EXPECT_GT(c.count(mk::kCodedSound), 0);
}

TEST_F(SourceChain, SaverMadeByTheSourceWritesTheAskedRange)
{
    const QString file = generate(QStringLiteral("one.vrc3"), S, 9000);
    cTestController controller;
    ASSERT_TRUE(controller.Open(cTestController::FileConfig(file), {{0, 0}}));
    VideoSaving::TSaverParams params;
    // The range from S + 3 to S + 6 is exactly the middle one of the archive's three chunks. The
    // 64 MiB part size is far more than 3 s of 96x64 video needs, so a single part is expected.
    params.start = (S + 3) * kMs;
    params.end = (S + 6) * kMs;
    params.channel = 0;
    params.partSize = 64u << 20;
    params.path = dataDir() + QStringLiteral("/saved/fragment.vrc3");
    QDir().mkpath(dataDir() + QStringLiteral("/saved"));
    CBrick* saver = controller.CreateSaver(&params);
    ASSERT_NE(saver, nullptr);

    controller.Save();
    CProbeBrick* probe = controller.SaverProbe();
    ASSERT_TRUE(probe->WaitUntil(
        [](const CProbeBrick& p) {
            for (const auto& a : p.Arrivals())
                if (a.type == mk::kSaveFinished)
                    return true;
            return false;
        },
        20000));
    int32_t result = -1;
    for (const auto& a : probe->Arrivals())
        if (a.type == mk::kSaveFinished)
            result = *payloadOf<int32_t>(a.block);
    EXPECT_EQ(result, VideoSaving::Done);
    // One part: the file of the path given.
    const QStringList archives = QDir(dataDir() + QStringLiteral("/saved")).entryList(QDir::Files);
    // The whole folder listing is compared, so a second part or a leftover file would fail the
    // test as well.
    ASSERT_EQ(archives, QStringList{QStringLiteral("fragment.vrc3")});
    // The written part plays through the same chain: the asked chunk with the camera's frames.
    cTestController again;
    ASSERT_TRUE(again.Open(cTestController::FileConfig(params.path), {{0, 0}}));
    again.RequestTimeRange();
    uint64_t start = 0, end = 0;
    ASSERT_TRUE(waitTimeRange(again.Channels().front(), start, end));
    // The saved file must begin at the asked start and not at S, where the original archive
    // begins.
    EXPECT_EQ(start, (S + 3) * kMs);
    again.Play(start);
    ASSERT_TRUE(waitReady(again));
    const auto round = requestChunk(again, start, TCmdRequestChunk::kContaining);
    ASSERT_EQ(round.size(), 1u);
    EXPECT_EQ(round[0].count(mk::kCodedVideo), 15);
}

// ---- the simulated recorder

QString digestOf(const QString& password)
{
    return HashPassword(password);
}

class RecorderSource : public SourceChain
{
protected:
    void SetUp() override
    {
        SourceChain::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be checked here
        // before going on.
        if (IsSkipped())
            return;
        // The login dialog asks the discovery service for the recorder's name: none listens here.
        QTcpServer probe;
        // Port 0 lets the system pick a free port. The server closes when it goes out of scope at
        // the end of SetUp, which leaves the noted port without a listener.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        qputenv("OSTROVID_DISCOVERY_PORT", QByteArray::number(probe.serverPort()));
    }
    // Call this before endpoint(): the port is chosen by the system at start. The recorder accepts
    // the digest of "secret", so a test picks an accepted or a refused login by the password it
    // hashes.
    bool startRecorder(const TRecorderFaults& faults = {})
    {
        cFakeRecorder::TConfig c;
        c.address = QHostAddress(QStringLiteral("127.0.0.2"));
        c.port = 0;
        c.archives = {generate(QStringLiteral("served.vrc3"), S, 9000)};
        c.digest = digestOf(QStringLiteral("secret"));
        c.faults = faults;
        QString error;
        const bool ok = mRecorder.start(c, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }
    // A fixture member, so it outlives the controllers, which are local to the test bodies and are
    // destroyed first.
    cFakeRecorderHost mRecorder;
};

// Traced with the numbers: playing forward from S + 3 first asks for the chunk at S, then S + 3
// and S + 6. Playing backward from S + 6 first asks for S + 3 and then S, so the backward list has
// two entries and not three.
TEST_F(RecorderSource, NetworkArchivePlaysEveryChannelForwardAndBackward)
{
    ASSERT_TRUE(startRecorder());
    cTestController controller;
    openAndAsk(controller, cTestController::NetArchiveConfig(mRecorder.endpoint(), QStringLiteral("admin"),
                                                             digestOf(QStringLiteral("secret"))));
    // The network reader's list starts three seconds after the recorder's first chunk time and it
    // asks for the chunk three seconds before a time; backward, the chunk before the range's start
    // is answered by the streams with an empty one.
    playsForwardAndBack(
        controller,
        {(S + 3) * kMs, (S + 6) * kMs, {S * kMs, (S + 3) * kMs, (S + 6) * kMs}, {(S + 3) * kMs, S * kMs}});
    EXPECT_EQ(controller.UIRequests(), 0);
}

// The network reader logs in with the template's own login (its request carries remember = 0);
// the recorder accepting it leaves the login the user asked to remember for that recorder.
TEST_F(RecorderSource, AnAcceptedTemplateLoginKeepsTheRememberedLogin)
{
    ASSERT_TRUE(startRecorder());
    // Same recorder address but another name and password than the template's "admin", so an
    // overwritten entry would show in the comparison at the end.
    TDeviceLogin kept;
    kept.remember = 1;
    kept.url = mRecorder.endpoint();
    kept.level = 1;
    kept.login = QStringLiteral("keeper");
    kept.passwordDigest = digestOf(QStringLiteral("kept"));
    ForgetDeviceLogins();
    StoreDeviceLogin(kept);

    cTestController controller;
    openAndAsk(controller, cTestController::NetArchiveConfig(mRecorder.endpoint(), QStringLiteral("admin"),
                                                             digestOf(QStringLiteral("secret"))));
    uint64_t start = 0, end = 0;
    ASSERT_TRUE(waitTimeRange(controller.Channels().front(), start, end, 30000));
    controller.Flush();
    EXPECT_GE(mRecorder.stats().accepted, 1);
    // The lookup below has to succeed even after this call, so it checks the login that outlasts
    // forgetting.
    ForgetDeviceLogins();
    // Only the address and level are filled in as the search key; the name and digest compared
    // afterwards come from the lookup.
    TDeviceLogin found;
    found.url = mRecorder.endpoint();
    found.level = 1;
    ASSERT_EQ(FindDeviceLoginByUrl(found), 1);
    EXPECT_EQ(found.login, QStringLiteral("keeper"));
    EXPECT_EQ(found.passwordDigest, kept.passwordDigest);
    EXPECT_EQ(controller.UIRequests(), 0);
}

TEST_F(RecorderSource, RefusedLoginIsAskedOnceAndTheUsersLoginResumesPlay)
{
    ASSERT_TRUE(startRecorder());
    cTestController controller;
    controller.OnUIRequest([] {
        // A modal dialog holds up the code that opens it, so the form is filled in from a timer,
        // which can fire while the dialog runs its event loop. The wait inside covers a dialog
        // that is not yet up after 20 ms.
        QTimer::singleShot(20, [] {
            QWidget* modal = nullptr;
            (void)QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; },
                                  ovtest::kPatienceMs);
            ASSERT_NE(modal, nullptr);
            modal->findChild<QLineEdit*>("loginEdit")->setText("admin");
            modal->findChild<QLineEdit*>("passwordEdit")->setText("secret");
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
    });
    // The digest of "wrong" differs from the one the recorder was started with, so this login is
    // refused and the user has to be asked.
    openAndAsk(controller, cTestController::NetArchiveConfig(mRecorder.endpoint(), QStringLiteral("admin"),
                                                             digestOf(QStringLiteral("wrong"))));
    uint64_t start = 0, end = 0;
    ASSERT_TRUE(waitTimeRange(controller.Channels().front(), start, end, 30000));
    EXPECT_EQ(start, (S + 3) * kMs);
    controller.Play(start);
    ASSERT_TRUE(waitReady(controller));
    const auto round = requestChunk(controller, start, TCmdRequestChunk::kContaining);
    ASSERT_FALSE(round.empty());
    expectWholeChunk(round);
    // Exactly one request and one dialog run, although four streams are open. Refusals are only
    // bounded from below, so more than one refused attempt is allowed.
    EXPECT_EQ(controller.UIRequests(), 1);
    EXPECT_EQ(controller.UIRuns(), 1);
    EXPECT_GE(mRecorder.stats().refused, 1);
}

} // namespace

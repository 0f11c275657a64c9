// Recorder disks through the engine controller: the disks and their recorder folders found on disk
// images made at run time (never on the PC's own drives), the folder scan answering later without
// holding the engine thread, and a channel whose source is such a disk playing its recording.
#include "tests/bricks/readers/disk/diskfixture.h"
#include "tests/viewer/engine/controllerfixture.h"
#include "tests/support/testenv.h"

#include "platform/rawdrive/drivelist.h"
#include "viewer/channels/dspchannel.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/engine/diskfolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace controllertest;

namespace {

constexpr uint32_t kStart = 1700000000; // seconds; the controller's archives start there too
constexpr int64_t kDiskFrameMs = 200;       // the disk recordings have 5 pictures a second

struct TDisks
{
    diskfixture::TDisk a;     // ext3: recordings in "/videodata" and in "rec2/videodata"
    diskfixture::TDisk b;     // ext2: recordings in "rec/videodata" only
    diskfixture::TDisk blank; // ext3 without any "videodata"
    QString plain;            // a file that is no disk at all
    QString error;

    QString NameOf(const diskfixture::TDisk& d) const
    {
        return d.PartitionName().section(QLatin1Char('@'), 0, 0);
    }
    std::vector<std::string> Drives() const
    {
        return {a.path.toStdString(), blank.path.toStdString(), plain.toStdString(), "/nonexistent/disk.img",
                b.path.toStdString()};
    }
};

const TDisks& disks()
{
    static const TDisks made = [] {
        TDisks d;
        diskfixture::TGenerated g;
        g.start = kStart;
        g.durationMs = 6000;
        g.withSound = false;
        const auto recording = diskfixture::GeneratedRecording(QStringLiteral("1"), g);

        diskfixture::TDiskSpec a;
        a.name = QStringLiteral("engine-a");
        a.signature = 0x5eed2201;
        d.a = diskfixture::MakeDisk(a, {recording}, [&](const QString& tree) {
            diskfixture::WriteRecordings(tree + QStringLiteral("/rec2/videodata"), {recording});
        });
        diskfixture::TDiskSpec b;
        b.name = QStringLiteral("engine-b");
        b.fsType = QStringLiteral("ext2");
        b.signature = 0x5eed2202;
        b.uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
        b.folder = QStringLiteral("rec");
        d.b = diskfixture::MakeDisk(b, {recording});
        diskfixture::TDiskSpec blank;
        blank.name = QStringLiteral("engine-blank");
        blank.signature = 0x5eed2203;
        blank.uuid = QStringLiteral("99999999-2222-3333-4444-555555555555");
        d.blank = diskfixture::MakeDisk(blank, {});
        d.plain = ovtest::tempDir() + QStringLiteral("/disks/plain.img");
        diskfixture::WriteFile(d.plain, QByteArray(4096, 'x'));
        for (const auto* disk : {&d.a, &d.b, &d.blank})
            if (!disk->error.isEmpty())
                d.error = disk->error;
        return d;
    }();
    return made;
}

// The drives every scan of the process walks: the test's images only.
class EngineDisks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ovtest::haveTool(QStringLiteral("ffmpeg")))
            GTEST_SKIP() << "ffmpeg is needed to make the recordings";
        ASSERT_TRUE(disks().error.isEmpty()) << disks().error.toStdString();
        cDiskFolders::SetDriveSource([] { return disks().Drives(); });
    }
    void TearDown() override { cDiskFolders::SetDriveSource({}); }
};

// What the source dialog gets answered, as the bridge delivers it to the GUI thread.
struct TAnswers
{
    QObject receiver;
    std::vector<SourceFolderList> got;

    TAnswers()
    {
        QObject::connect(DspCollector::instance(), &DspCollector::foldersFound, &receiver,
                         [this](const SourceFolderList& f) { got.push_back(f); });
    }
    bool WaitFor(size_t count)
    {
        return QTest::qWaitFor([&] { return got.size() >= count; }, ovtest::kPatienceMs);
    }
};

} // namespace

TEST_F(EngineDisks, DisksAreListedOnceWithTheirRecorderFolders)
{
    const TDisks& d = disks();
    cDiskFolders scanner([](const SourceFolderList&) {});
    EXPECT_EQ(scanner.Disks(), QStringList({d.NameOf(d.a), d.NameOf(d.b)}));

    struct TCase
    {
        QString disk;
        QStringList folders;
    };
    const TCase cases[] = {
        {d.NameOf(d.a), {QStringLiteral("/"), QStringLiteral("rec2")}},
        {d.NameOf(d.b), {QStringLiteral("rec")}},
        {d.NameOf(d.blank), {}},
        {QStringLiteral("5eed2201"), {}}, // the signature alone names no disk
        {QString(), {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(cDiskFolders::FoldersOf(c.disk, d.Drives()), c.folders) << c.disk.toStdString();

    // A disk listed twice among the drives (an image named again) counts once.
    std::vector<std::string> twice = d.Drives();
    twice.push_back(d.a.path.toStdString());
    EXPECT_EQ(cDiskFolders::FoldersOf(d.NameOf(d.a), twice), cases[0].folders);
}

TEST_F(EngineDisks, TheControllerListsDisksAndAnswersFolderRequestsLater)
{
    const TDisks& d = disks();
    cControllerFixture engine;
    TAnswers answers;
    EXPECT_EQ(DspCollector::instance()->diskList(), QStringList({d.NameOf(d.a), d.NameOf(d.b)}));

    const QString unknown = QStringLiteral("00000000:00000000000000000000000000000000");
    ASSERT_TRUE(DspCollector::instance()->refreshFolderList(d.NameOf(d.a)));
    ASSERT_TRUE(DspCollector::instance()->refreshFolderList(d.NameOf(d.b)));
    ASSERT_TRUE(DspCollector::instance()->refreshFolderList(unknown));
    ASSERT_TRUE(answers.WaitFor(3));
    ASSERT_EQ(answers.got.size(), 3u);
    EXPECT_EQ(answers.got[0], SourceFolderList(d.NameOf(d.a), {QStringLiteral("/"), QStringLiteral("rec2")}));
    EXPECT_EQ(answers.got[1], SourceFolderList(d.NameOf(d.b), {QStringLiteral("rec")}));
    EXPECT_EQ(answers.got[2], SourceFolderList(unknown, {}));
}

TEST_F(EngineDisks, AFolderScanThatTakesLongLeavesTheEngineThreadServing)
{
    const TDisks& d = disks();
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int scanning = 0;
    // The drives take as long as the test wants to read.
    cDiskFolders::SetDriveSource([&] {
        std::unique_lock guard(lock);
        ++scanning;
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
        return d.Drives();
    });
    auto release = [&] {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        changed.notify_all();
    };
    cControllerFixture engine;
    // Whatever happens, the scan is let go before the engine ends (which waits for it).
    struct TRelease
    {
        std::function<void()> f;
        ~TRelease() { f(); }
    } releaseAtEnd{release};
    TAnswers answers;
    ASSERT_TRUE(DspCollector::instance()->refreshFolderList(d.NameOf(d.b)));
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::milliseconds(ovtest::kPatienceMs),
                                     [&] { return scanning == 1; }));
    }
    // The scan is held in the drives; the engine thread answers all the same.
    engine.SetSpeed(0);
    EXPECT_EQ(DspCollector::instance()->speed(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.got.empty());
    release();
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(answers.got[0], SourceFolderList(d.NameOf(d.b), {QStringLiteral("rec")}));
}

TEST_F(EngineDisks, AChannelOfADiskSourcePlaysItsRecording)
{
    const TDisks& d = disks();
    // The disk reader finds its partition over the PC's drives and these images.
    qputenv(kDiskImagesVariable, (d.a.path + QLatin1Char(':') + d.b.path).toLocal8Bit());
    struct TCase
    {
        const char* what;
        QString url;
    };
    const TCase cases[] = {
        {"ext3, root folder", d.a.PartitionName()},
        {"ext3, sub-folder", d.NameOf(d.a) + QStringLiteral("@rec2")},
        {"ext2, sub-folder", d.b.PartitionName()},
    };
    const int64_t start = int64_t(kStart) * 1000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        cControllerFixture engine;
        DspChannel* video = engine.AddSource(QStringLiteral("video"), QStringLiteral("disk"), c.url, 0);
        ASSERT_NE(video, nullptr);
        engine.SetSpeed(0);
        const int64_t at = start + 2 * 1000 + 50;
        engine.SetPosition(at);
        ASSERT_TRUE(engine.WaitForPictures([&](const std::vector<TSeen>& seen) {
            return !seen.empty() && seen.back().timeMs == start + (at - start) / kDiskFrameMs * kDiskFrameMs;
        })) << (engine.Pictures().empty() ? -1 : engine.Pictures().back().timeMs);
        EXPECT_EQ(engine.Pictures().back().width, 160);
        EXPECT_EQ(engine.Pictures().back().height, 120);
    }
    qunsetenv(kDiskImagesVariable);
}

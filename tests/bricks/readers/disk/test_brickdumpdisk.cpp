// brickdump plays a recorder disk named "disk:signature:uuid@folder" from the images of
// OSTROVID_DISK_IMAGES through the disk reader, parser and stream plug-ins: the recordings in
// order, every frame's bytes as they were recorded. A drive the user may not read is passed over.
#include "tests/bricks/readers/disk/diskfixture.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace diskfixture;

namespace {

// Every time in these tests is counted from this second: the recordings cover S to S+6, S+20 to
// S+29 and S+60 to S+63, with gaps between them.
constexpr uint32_t S = 1700200000;

ovtest::RunResult brickdump(const QStringList& args)
{
    return ovtest::run(QStringLiteral("brickdump"), QStringList{"--bricks", ovtest::brickDir()} + args,
                       120000);
}

// Counts lines that begin with the prefix, so the same text further along a line adds nothing.
int countPrefix(const QByteArray& out, const QString& prefix)
{
    int n = 0;
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

class BrickdumpDisk : public ::testing::Test
{
protected:
    // The disk is built once for the suite. A failure to build it stays in sDisk->error, which
    // SetUp checks before each test.
    static void SetUpTestSuite()
    {
        TGenerated a;
        a.start = S;
        a.durationMs = 6000;
        a.events = {{S + 2, 250, "Door open"}};
        TGenerated b;
        b.start = S + 20;
        b.durationMs = 9000;
        b.name = "second trip";
        TGenerated c;
        c.start = S + 60;
        c.durationMs = 3000;
        // "2f" sorts before "30" though its recording is the latest, so playing in name order
        // instead of time order would put the frames of c first and fail the byte comparison.
        sRecordings = new QList<TRecordingFiles>{GeneratedRecording("30", a), GeneratedRecording("31", b),
                                                 GeneratedRecording("2f", c)};
        TDiskSpec spec;
        spec.name = "brickdump";
        spec.signature = 0x5eed0700;
        spec.folder = "rec";
        sDisk = new TDisk(MakeDisk(spec, *sRecordings));
    }
    static void TearDownTestSuite()
    {
        delete sDisk;
        delete sRecordings;
    }
    // brickdump is a process of its own and learns of the image through the environment, so the
    // variable has to be set before it is started.
    void SetUp() override
    {
        ASSERT_TRUE(sDisk->error.isEmpty()) << sDisk->error.toStdString();
        qputenv("OSTROVID_DISK_IMAGES", sDisk->path.toLocal8Bit());
    }

    // Joins the streams in list order. That equals play order only because sRecordings is listed
    // by start time; a recording added out of order would break the comparisons.
    static QByteArray recordedVideo()
    {
        QByteArray all;
        for (const TRecordingFiles& r : *sRecordings)
            all += r.videoEs;
        return all;
    }
    static QString source() { return "disk:" + sDisk->PartitionName(); }

    static QList<TRecordingFiles>* sRecordings;
    static TDisk* sDisk;
};

QList<TRecordingFiles>* BrickdumpDisk::sRecordings = nullptr;
TDisk* BrickdumpDisk::sDisk = nullptr;

TEST_F(BrickdumpDisk, PlaysTheRecordingsInOrderWithTheRecordedFrames)
{
    const QString out = ovtest::tempDir() + "/disk-video.es";
    const auto r = brickdump({"--channel", "0", "--es", out, source()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Without this check an empty expectation would match an empty output file and prove nothing.
    ASSERT_FALSE(recordedVideo().isEmpty());
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print both byte arrays in full.
    EXPECT_TRUE(ReadFile(out) == recordedVideo()) << "the elementary bytes differ";
    // 5 frames a second over 6 + 9 + 3 seconds.
    EXPECT_EQ(countPrefix(r.out, "SCDV ch=0 "), 90);
    // The chunks of the recordings, none of the gaps; the play may end on an empty chunk after the
    // last recording's end.
    std::vector<uint64_t> starts;
    const QRegularExpression tagS("^TagS ch=0 t=(\\d+) ");
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n')))
        if (const auto m = tagS.match(line); m.hasMatch())
            starts.push_back(m.captured(1).toULongLong());
    // Chunks start three seconds apart within a recording: 6 s gives two, 9 s three and 3 s one,
    // six in all. The ull suffix matters, as 1000 * S is about 1.7e12 and doesn't fit 32 bits.
    const std::vector<uint64_t> chunks{1000ull * S,        1000ull * (S + 3),  1000ull * (S + 20),
                                       1000ull * (S + 23), 1000ull * (S + 26), 1000ull * (S + 60)};
    // Must stop the test here, since the next line takes begin() + 6.
    ASSERT_GE(starts.size(), chunks.size());
    EXPECT_EQ(std::vector<uint64_t>(starts.begin(), starts.begin() + 6), chunks);
    // S+63 is the end of the last recording, so a further chunk may only lie at or after it.
    for (size_t i = 6; i < starts.size(); ++i)
        EXPECT_GE(starts[i], 1000ull * (S + 63));
}

TEST_F(BrickdumpDisk, ListsTheChannelsOfTheFirstRecording)
{
    const auto r = brickdump({"--list", source()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = QString::fromUtf8(r.out);
    EXPECT_TRUE(text.contains("channel 0 type 1 codec mp4v")) << text.toStdString();
    EXPECT_TRUE(text.contains("channel 16 type 2")) << text.toStdString();
}

TEST_F(BrickdumpDisk, AMissingDiskFailsWithOneLine)
{
    // Only the folder differs, so signature and uuid still match an existing image and the failure
    // has to come from the folder.
    const auto r = brickdump({"--list", "disk:" + sDisk->PartitionName().replace("@rec", "@other")});
    EXPECT_EQ(r.exitCode, 1);
    // No newline within the trimmed text means one line at most; the check after it rules out no
    // line at all.
    EXPECT_EQ(QString::fromUtf8(r.err).trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.trimmed().isEmpty());
}

// Run as a user without rights to the first image: it is passed over and the second, readable
// copy of the same disk plays.
TEST_F(BrickdumpDisk, ADriveTheUserMayNotReadIsPassedOver)
{
    if (geteuid() != 0 || !ovtest::haveTool("setpriv"))
        GTEST_SKIP() << "needs root to run brickdump as another user";
    // The test's private root lets others through to a shared folder of its own.
    const QString root = QString::fromLocal8Bit(qgetenv("OV_TEST_TMP"));
    const QString shared = ovtest::tempDir() + "/shared";
    QDir().mkpath(shared);
    // 0711 lets the other user pass through the two outer folders without listing them. The shared
    // folder gets 0777 because brickdump writes its output there under that user.
    chmod(root.toLocal8Bit().constData(), 0711);
    chmod(ovtest::tempDir().toLocal8Bit().constData(), 0711);
    chmod(shared.toLocal8Bit().constData(), 0777);
    const QString locked = shared + "/locked.img";
    const QString open = shared + "/open.img";
    // QFile::copy refuses to overwrite, so copies left by an earlier run would fail the assertions
    // below.
    QFile::remove(locked);
    QFile::remove(open);
    ASSERT_TRUE(QFile::copy(sDisk->path, locked));
    ASSERT_TRUE(QFile::copy(sDisk->path, open));
    chmod(locked.toLocal8Bit().constData(), 0600);
    chmod(open.toLocal8Bit().constData(), 0644);
    const QString out = shared + "/video.es";
    // A stale output file with the right bytes could otherwise hide a run that wrote nothing.
    QFile::remove(out);

    // The locked image is named first, so the reader has to get past it to reach the open one. The
    // home and XDG folders point to the shared folder, which the other user can write.
    const auto r =
        ovtest::run("setpriv",
                    {"--reuid=65534", "--regid=65534", "--clear-groups", "env", "HOME=" + shared,
                     "XDG_DATA_HOME=" + shared, "XDG_CONFIG_HOME=" + shared, "XDG_CACHE_HOME=" + shared,
                     "OSTROVID_DISK_IMAGES=" + locked + ":" + open, ovtest::binDir() + "/brickdump",
                     "--bricks", ovtest::brickDir(), "--channel", "0", "--es", out, source()},
                    120000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Passing over the locked image must also leave no message on the error output.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_TRUE(ReadFile(out) == recordedVideo());
}

} // namespace

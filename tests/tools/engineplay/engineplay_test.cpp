// engineplay through the engine bridge and the real controller: the picture it shows for a
// position is ffmpeg's decoding of the last frame at or before it (on a frame, between frames,
// right after a key frame, at and just before a chunk border, in the second file of a folder and
// in a networked recorder's archive), single steps land on the next or previous frame, plays
// follow the clock in either direction, and every failure is one line and status 1.
#include "tests/support/testenv.h"
#include "tests/tools/engineplay/seekarchives.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <map>

namespace {

const TSeekCodec kH264{"h264", "libx264", "h264", "yuv420p"};
const TSeekCodec kMpeg4{"mpeg4", "mpeg4", "m4v", "yuv420p"};
const TSeekCodec kMjpeg{"mjpeg", "mjpeg", "mjpeg", "yuvj420p"};
constexpr int64_t kStartMs = 1700000000000;

QString path(const QString& name)
{
    const QString dir = ovtest::tempDir() + "/engineplay";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

struct TShown
{
    int64_t timeMs = -1;
    QString md5;
    int width = 0;
    int height = 0;
};

// "frame ch=<n> t=<ms> w=<w> h=<h> md5=<hex>" lines; per "seek ms=<MS> ..." line, the last picture
// of the channel printed before it.
std::map<int64_t, TShown> seekResults(const QByteArray& out, int channel)
{
    std::map<int64_t, TShown> results;
    TShown last;
    const QByteArray framePrefix = "frame ch=" + QByteArray::number(channel) + " ";
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith(framePrefix)) {
            last = TShown();
            for (const QByteArray& field : line.split(' ')) {
                if (field.startsWith("t="))
                    last.timeMs = field.mid(2).toLongLong();
                else if (field.startsWith("w="))
                    last.width = field.mid(2).toInt();
                else if (field.startsWith("h="))
                    last.height = field.mid(2).toInt();
                else if (field.startsWith("md5="))
                    last.md5 = QString::fromLatin1(field.mid(4));
            }
        } else if (line.startsWith("seek ms=")) {
            results[line.mid(8).split(' ').value(0).toLongLong()] = last;
        }
    }
    return results;
}

// Seeks to every position (offsets from the archive's start) in one engineplay run and compares
// the picture shown for each with ffmpeg's decoding of the frame that belongs there.
void expectSeeks(const QString& source, const std::vector<int64_t>& times, const QStringList& md5,
                 const std::vector<int64_t>& offsets)
{
    QStringList args{"--md5"};
    for (int64_t offset : offsets)
        args << "--at" << QString::number(kStartMs + offset);
    args << source << "0";
    const auto r = ovtest::run("engineplay", args);
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto shown = seekResults(r.out, 0);
    TSeekArchive frames{source, times, md5};
    for (int64_t offset : offsets) {
        const int64_t ms = kStartMs + offset;
        SCOPED_TRACE(testing::Message() << "position start+" << offset);
        const auto it = shown.find(ms);
        ASSERT_NE(it, shown.end()) << "no seek line\n" << r.out.toStdString();
        const int frame = frames.frameAt(ms);
        ASSERT_GE(frame, 0);
        EXPECT_EQ(it->second.timeMs, times[size_t(frame)]) << "picture of the wrong frame";
        EXPECT_EQ(it->second.md5.toStdString(), md5[frame].toStdString()) << "frame " << frame;
        EXPECT_EQ(it->second.width, 320);
        EXPECT_EQ(it->second.height, 240);
    }
}

// The program's own word on standard error is one line, the last; the platform may have warned
// before it.
bool isOneErrorLine(const QByteArray& err)
{
    const QList<QByteArray> lines = err.trimmed().split('\n');
    int own = 0;
    for (const QByteArray& line : lines)
        own += line.startsWith("engineplay: ") ? 1 : 0;
    return own == 1 && lines.last().startsWith("engineplay: ");
}

class EnginePlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ovtest::haveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg makes the archives and decodes them for comparison";
    }
};

struct TSeekCase
{
    const char* name;
    TSeekCodec codec;
    int fps;
    int keyInterval;
    std::vector<int64_t> offsets; // from the archive's start, in the order sought
};
void PrintTo(const TSeekCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnginePlaySeek : public EnginePlay, public ::testing::WithParamInterface<TSeekCase>
{
};

TEST_P(EnginePlaySeek, ShowsFfmpegsPictureOfTheLastFrameAtOrBeforeThePosition)
{
    const TSeekCase& c = GetParam();
    TSeekSpec spec;
    spec.codec = c.codec;
    spec.fps = c.fps;
    spec.keyInterval = c.keyInterval;
    TSeekArchive archive;
    const QString error = makeSeekArchive(spec, path(QString("%1.vrc3").arg(c.name)), archive);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    expectSeeks(archive.path, archive.times, archive.md5, c.offsets);
}

// H.264 at 25 fps with a key frame every 2 s in 3 s chunks: key frames at 0, 2000 (chunk 0),
// 4000 (mid chunk 1) and 6000 ms. 3000 and 5999 need the key frame of the chunk before; 4040 is
// the frame right after a key frame, 4050 lies between it and the next; 500 goes back.
INSTANTIATE_TEST_SUITE_P(
    Codecs, EnginePlaySeek,
    ::testing::Values(TSeekCase{"h264", kH264, 25, 50, {4000, 4040, 4050, 1000, 5020, 5999, 3000, 500, 7999}},
                      TSeekCase{"mpeg4", kMpeg4, 10, 25, {2550, 2999, 3050, 5999, 100, 7900}},
                      TSeekCase{"mjpeg", kMjpeg, 10, 1, {1234, 2999, 3000, 50, 7950}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two archive files in a folder, the second (another pattern) starting where the first ends: its
// pictures come from its own stream, also where its first key frame is needed.
TEST_F(EnginePlay, SeeksAcrossTheFilesOfAFolder)
{
    const QString folder = path("folder");
    QDir().mkpath(folder);
    TSeekSpec first;
    first.codec = kH264;
    first.seconds = 6;
    TSeekSpec second = first;
    second.pattern = "testsrc";
    second.startSeconds = first.startSeconds + 6;
    TSeekArchive a, b;
    QString error = makeSeekArchive(first, folder + "/a.vrc3", a);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    error = makeSeekArchive(second, folder + "/b.vrc3", b);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QFile::remove(folder + "/a.vrc3.es");
    QFile::remove(folder + "/b.vrc3.es");

    std::vector<int64_t> times = a.times;
    times.insert(times.end(), b.times.begin(), b.times.end());
    const QStringList md5 = a.md5 + b.md5;
    expectSeeks(folder, times, md5, {8100, 9000, 5999, 6000, 11999, 2020});
}

// A networked recorder's archive (the simulated recorder on loopback): the same pictures, with the
// password given through the environment rather than on the command line.
TEST_F(EnginePlay, SeeksInANetworkedRecordersArchive)
{
    TSeekSpec spec;
    spec.codec = kH264;
    spec.seconds = 6;
    TSeekArchive archive;
    const QString error = makeSeekArchive(spec, path("net.vrc3"), archive);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    QProcess recorder;
    recorder.start(ovtest::binDir() + "/fake-recorder",
                   {"--listen", "127.0.0.3", "--port", "0", "--password", "secret", archive.path});
    ASSERT_TRUE(recorder.waitForStarted());
    QByteArray greeting;
    while (!greeting.contains('\n') && recorder.waitForReadyRead(ovtest::kPatienceMs))
        greeting += recorder.readAllStandardOutput();
    ASSERT_TRUE(greeting.startsWith("listening on ")) << greeting.toStdString();
    const QString address = QString::fromLatin1(greeting.mid(13).trimmed());

    qputenv("ENGINEPLAY_PASSWORD", "secret");
    expectSeeks("net:admin@" + address, archive.times, archive.md5, {3000, 4040, 5999, 20});
    qunsetenv("ENGINEPLAY_PASSWORD");
    recorder.terminate();
    recorder.waitForFinished();
}

// Plays at the speed codes, forward from the start and backward from a position: pictures of the
// channel in the play's direction, every one a frame of the archive, and never further from where
// the play began than the clock can have gone at that rate in the time the whole run took.
TEST_F(EnginePlay, PlaysFollowTheClockInEitherDirection)
{
    TSeekSpec spec;
    spec.codec = kMjpeg;
    spec.fps = 10;
    spec.seconds = 9;
    TSeekArchive archive;
    const QString error = makeSeekArchive(spec, path("play.vrc3"), archive);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    struct TCase
    {
        int speed;
        double rate;  // the clock's milliseconds per millisecond
        int64_t from; // offset of the --at the play starts from; -1: the start of the recording
    };
    const int64_t frameMs = 100;
    for (const TCase& c : {TCase{3, 1.0, -1}, TCase{2, 0.5, -1}, TCase{4, 2.0, -1}, TCase{-3, 1.0, 8000},
                           TCase{-2, 0.5, 8000}, TCase{-4, 2.0, 8000}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        QStringList args{"--speed", QString::number(c.speed), "--play", "2"};
        const int64_t origin = c.from < 0 ? archive.times.front() : kStartMs + c.from;
        if (c.from >= 0)
            args << "--at" << QString::number(origin);
        args << archive.path << "0";
        QElapsedTimer wall;
        wall.start();
        const auto r = ovtest::run("engineplay", args);
        const int64_t wallMs = wall.elapsed();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        std::vector<int64_t> shown;
        for (const QByteArray& line : r.out.split('\n'))
            if (line.startsWith("frame ch=0 t="))
                shown.push_back(line.mid(13).split(' ').value(0).toLongLong());
        ASSERT_FALSE(shown.empty()) << r.out.toStdString();
        EXPECT_EQ(shown.front(), archive.times[size_t(archive.frameAt(origin))])
            << "the play's first picture";
        if (c.speed > 0)
            EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << r.out.toStdString();
        else
            EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend())) << r.out.toStdString();
        const int64_t reach = int64_t(c.rate * double(wallMs)) + frameMs;
        for (int64_t t : shown) {
            EXPECT_TRUE(std::find(archive.times.begin(), archive.times.end(), t) != archive.times.end())
                << t << " is no frame of the archive";
            EXPECT_LE(std::abs(t - origin), reach) << "picture " << t << " ahead of the clock\n"
                                                   << r.out.toStdString();
        }
    }
}

// Single steps from a sought position: one picture, the next or the previous frame, also across a
// chunk border and back over a key frame into the chunk before (H.264, key frames every 2 s).
TEST_F(EnginePlay, StepsGoOneFrameEitherWay)
{
    TSeekSpec spec;
    spec.codec = kH264;
    spec.seconds = 6;
    TSeekArchive archive;
    const QString error = makeSeekArchive(spec, path("steps.vrc3"), archive);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    struct TCase
    {
        int speed;      // 1 forward, -1 backward
        int64_t at;     // offset sought first
        int64_t landed; // offset of the frame the step shows
    };
    for (const TCase& c : {TCase{1, 4050, 4080}, TCase{-1, 4050, 4000}, TCase{1, 2999, 3000},
                           TCase{-1, 3000, 2960}, TCase{-1, 4000, 3960}}) {
        SCOPED_TRACE(testing::Message() << "step " << c.speed << " from start+" << c.at);
        const auto r =
            ovtest::run("engineplay", {"--speed", QString::number(c.speed), "--play", "1", "--md5", "--at",
                                       QString::number(kStartMs + c.at), archive.path, "0"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        const qsizetype seekLine =
            std::find_if(lines.begin(), lines.end(),
                         [](const QByteArray& l) { return l.startsWith("seek ms="); }) -
            lines.begin();
        ASSERT_LT(seekLine, lines.size()) << r.out.toStdString();
        // Pictures after the seek: the step's, perhaps the sought one again, nothing further.
        std::vector<QByteArray> after(lines.begin() + seekLine + 1, lines.end());
        after.erase(std::remove_if(after.begin(), after.end(),
                                   [&](const QByteArray& l) { return l == lines[seekLine - 1]; }),
                    after.end());
        ASSERT_EQ(after.size(), 1u) << r.out.toStdString();
        const int frame = archive.frameAt(kStartMs + c.landed);
        EXPECT_TRUE(
            after[0].startsWith("frame ch=0 t=" + QByteArray::number(archive.times[size_t(frame)]) + " "))
            << after[0].toStdString();
        EXPECT_TRUE(after[0].endsWith("md5=" + archive.md5[frame].toLatin1())) << after[0].toStdString();
    }
}

// Each failure: status 1 and one line on standard error naming the problem.
TEST_F(EnginePlay, FailuresGiveOneLineAndStatusOne)
{
    TSeekSpec spec;
    spec.codec = kMjpeg;
    spec.fps = 10;
    spec.seconds = 3;
    TSeekArchive archive;
    const QString error = makeSeekArchive(spec, path("errors.vrc3"), archive);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString noArchive = path("noise.vrc3");
    {
        QFile f(noArchive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(70000, '\x5a'));
    }
    const QString emptyBricks = path("no-bricks");
    QDir().mkpath(emptyBricks);

    struct TCase
    {
        const char* what;
        QStringList args;
        QByteArray brickDir; // OSTROVID_BRICK_DIR for the run; empty: the build's plug-ins
        const char* names;   // what the error line names
    };
    const QString at = QString::number(kStartMs + 1000);
    const std::vector<TCase> cases{
        {"no such file", {"--at", at, path("missing.vrc3"), "0"}, {}, "no such file"},
        {"channel not in the archive", {"--at", at, archive.path, "5"}, {}, "channel 5"},
        {"no plug-in", {"--at", at, archive.path, "0"}, emptyBricks.toLocal8Bit(), "no brick plug-in"},
        {"nothing arrives", {"--at", at, noArchive, "0"}, {}, "no picture"},
    };
    // The waits for pictures that never come stay short.
    qputenv("ENGINEPLAY_WAIT_MS", "4000");
    const QByteArray brickDir = qgetenv("OSTROVID_BRICK_DIR");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("OSTROVID_BRICK_DIR", c.brickDir.isEmpty() ? brickDir : c.brickDir);
        const auto r = ovtest::run("engineplay", c.args);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(isOneErrorLine(r.err)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.names)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("seek ms=")) << r.out.toStdString();
    }
    qputenv("OSTROVID_BRICK_DIR", brickDir);
    qunsetenv("ENGINEPLAY_WAIT_MS");
}

TEST_F(EnginePlay, BadArgumentsGiveStatusTwo)
{
    const std::vector<QStringList> cases{
        {},
        {"file.vrc3"},
        {"--speed", "9", "file.vrc3", "0"},
        {"--at", "soon", "file.vrc3", "0"},
        {"file.vrc3", "16"},
        {"file.vrc3", "1", "1"},
        {"--play", "-1", "file.vrc3", "0"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto r = ovtest::run("engineplay", args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(isOneErrorLine(r.err)) << r.err.toStdString();
    }
}

} // namespace

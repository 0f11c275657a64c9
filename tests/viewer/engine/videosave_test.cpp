// Saving a fragment through the engine bridge and the real controller: the archive parts the
// saver writes (read back by brickdump), the AVI the export conversion makes of them (read by
// ffprobe), cancelling, and the requests the controller refuses with a message.
#include "tests/viewer/engine/controllerfixture.h"

#include "tests/support/testenv.h"

#include "bricks/sources/saver/aviconverter.h"
#include "platform/gantry/debuglog.h"
#include "platform/gantry/videosavingparams.h"
#include "platform/intake/channel.h"
#include "viewer/channels/dspchannel.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/engine/saverequest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <mutex>

using namespace controllertest;

namespace {

// What the bridge said about saves, in order: 'S' started, 'F' finished, a number the progress.
class cSaveSignals
{
public:
    cSaveSignals()
    {
        auto* bridge = DspCollector::instance();
        QObject::connect(bridge, &DspCollector::videoSaveStarted, bridge, [this] { Add(kStarted); },
                         Qt::DirectConnection);
        QObject::connect(bridge, &DspCollector::videoSaveFinished, bridge, [this] { Add(kFinished); },
                         Qt::DirectConnection);
        QObject::connect(bridge, &DspCollector::videoSaveProgress, bridge, [this](int p) { Add(p); },
                         Qt::DirectConnection);
    }
    static constexpr int kStarted = -1;
    static constexpr int kFinished = -2;

    std::vector<int> Seen() const
    {
        std::lock_guard lock(mLock);
        return mSeen;
    }
    int Finishes() const
    {
        const auto seen = Seen();
        return int(std::count(seen.begin(), seen.end(), kFinished));
    }
    std::vector<int> Progress() const
    {
        std::vector<int> p;
        for (int v : Seen())
            if (v >= 0)
                p.push_back(v);
        return p;
    }

private:
    void Add(int v)
    {
        std::lock_guard lock(mLock);
        mSeen.push_back(v);
    }
    mutable std::mutex mLock;
    std::vector<int> mSeen;
};

QString twoCameras(QString& error)
{
    return archive(QStringLiteral("save-two-cameras.vrc3"),
                   {QStringLiteral("--video"), QStringLiteral("0:h264:160x120:25"), QStringLiteral("--video"),
                    QStringLiteral("1:mpeg4:96x64:25"), QStringLiteral("--duration"), QStringLiteral("9000")},
                   error);
}

// The controller's clock runs on time moved by hand (FragmentSave::PlayOn): however long the
// checks after a save take on a busy machine, the play they come back to has not run off the end
// of the recording meanwhile.
cHandClock hand;

QDateTime at(int64_t offsetMs)
{
    return QDateTime::fromMSecsSinceEpoch(kArchiveStart + offsetMs, Qt::UTC);
}

// The coded video lines of a brickdump play of a file: channel and time of every video frame.
std::vector<std::pair<int, int64_t>> videoFrames(const QString& file)
{
    const auto r = ovtest::run(QStringLiteral("brickdump"), {file});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    std::vector<std::pair<int, int64_t>> frames;
    static const QRegularExpression line(QStringLiteral("^SCDV ch=(\\d+) t=(\\d+) "),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromUtf8(r.out));
    while (it.hasNext()) {
        const auto m = it.next();
        frames.emplace_back(m.captured(1).toInt(), m.captured(2).toLongLong());
    }
    return frames;
}

class FragmentSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        file = twoCameras(error);
        if (file.isEmpty())
            GTEST_SKIP() << error.toStdString();
        folder = ovtest::tempDir() + QStringLiteral("/fragments-") +
                 QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(folder);
        engine = std::make_unique<cControllerFixture>(hand.Source());
        signals_ = std::make_unique<cSaveSignals>();
    }
    void TearDown() override
    {
        signals_.reset();
        engine.reset();
        qunsetenv(VideoSaving::kConverterEnv);
    }

    // Plays camera 0 (camera 1 of the same source beside it) until pictures come.
    void Play()
    {
        camera0 = engine->Add(QStringLiteral("video"), file, 0);
        camera1 = engine->Add(QStringLiteral("video"), file, 1);
        ASSERT_TRUE(camera0 && camera1);
        engine->SetPosition(kArchiveStart + 500);
        engine->SetSpeed(3);
        ASSERT_TRUE(PlayOn(5));
    }

    // Moves the clock on a frame's time at a time, each time once camera 0's picture for the
    // position has come, until `count` more pictures of camera 0 came; false when one never did.
    bool PlayOn(size_t count)
    {
        engine->ClearPictures();
        for (int step = 0; step < 1000; ++step) {
            const auto seen = engine->Pictures();
            if (size_t(std::count_if(seen.begin(), seen.end(), [](const TSeen& s) { return s.channel == 0; })) >=
                count)
                return true;
            hand.Advance(kFrameMs);
            const int64_t position = engine->Position();
            const bool shown = engine->WaitForPictures([&](const std::vector<TSeen>& all) {
                for (auto it = all.rbegin(); it != all.rend(); ++it)
                    if (it->channel == 0)
                        return it->timeMs == frameAtOrBefore(position);
                return false;
            });
            if (!shown) {
                ADD_FAILURE() << "no picture of camera 0 for " << position - kArchiveStart;
                return false;
            }
        }
        return false;
    }

    VideoSaving::Params Request(const QString& name, int64_t fromMs, int64_t toMs) const
    {
        VideoSaving::Params p;
        p.range = {at(fromMs), at(toMs)};
        p.fileSize = 10;
        p.fileName = folder + QLatin1Char('/') + name;
        for (DspChannel* c : {camera0, camera1})
            if (c)
                p.channels.append(c->channel());
        return p;
    }

    bool WaitFinished(int count = 1)
    {
        if (engine->WaitFor([&] { return signals_->Finishes() >= count; }))
            return true;
        // What the saver and the chain said, for the failure.
        for (const QString& line : cDebugLog::Captured().mid(qMax(0, cDebugLog::Captured().size() - 60)))
            std::fprintf(stderr, "%s\n", qPrintable(line));
        return false;
    }

    QString file;
    QString folder;
    std::unique_ptr<cControllerFixture> engine;
    std::unique_ptr<cSaveSignals> signals_;
    DspChannel* camera0 = nullptr;
    DspChannel* camera1 = nullptr;
};

// Two chunks of a playing archive as VRC3: play stops for the save and resumes after it, the
// progress rises to 100, and the part holds camera 0's frames of the range and nothing of camera 1.
TEST_F(FragmentSave, APlayingArchiveSavesItsRangeAsVrc3AndPlayResumes)
{
    Play();
    ASSERT_TRUE(DspCollector::instance()->saveVideo(Request(QStringLiteral("fragment.vrc3"), 3000, 9000)));
    ASSERT_TRUE(WaitFinished());

    const auto seen = signals_->Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), cSaveSignals::kStarted);
    EXPECT_EQ(seen.back(), cSaveSignals::kFinished);
    const auto progress = signals_->Progress();
    ASSERT_GE(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int p) { return p > 0 && p < 100; }))
        << "no progress between the chunks";

    const QString part = folder + QStringLiteral("/fragment.vrc3");
    ASSERT_TRUE(QFile::exists(part));
    const auto list = ovtest::run(QStringLiteral("brickdump"), {QStringLiteral("--list"), part});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.contains("channel 0 ")) << list.out.toStdString();
    EXPECT_FALSE(list.out.contains("channel 1 ")) << list.out.toStdString();

    const auto frames = videoFrames(part);
    EXPECT_GE(frames.size(), 140u);
    EXPECT_LE(frames.size(), 150u);
    for (const auto& [channel, time] : frames) {
        EXPECT_EQ(channel, 0);
        EXPECT_GE(time, kArchiveStart + 3000);
        EXPECT_LT(time, kArchiveStart + 9000);
    }

    // The bridge gives the play its speed back and pictures come again.
    EXPECT_TRUE(engine->WaitFor([] { return DspCollector::instance()->speed() == 3; }));
    EXPECT_TRUE(PlayOn(3));
}

// An AVI target: the part goes through the export conversion, ffprobe reads the AVI, and the
// intermediate archive goes when asked.
TEST_F(FragmentSave, AnAviTargetIsConvertedAndReadByFfprobe)
{
    if (!ovtest::haveTool(QStringLiteral("ffprobe")))
        GTEST_SKIP() << "ffprobe is needed";
    qputenv(VideoSaving::kConverterEnv, OV_TEST_UNATTENDED_AVI);
    Play();
    VideoSaving::Params p = Request(QStringLiteral("fragment.AVI"), 3000, 9000);
    p.deleteTemporaryFiles = true;
    ASSERT_TRUE(DspCollector::instance()->saveVideo(p));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(signals_->Progress().back(), 100);

    const QString avi = folder + QStringLiteral("/fragment.avi");
    ASSERT_TRUE(QFile::exists(avi));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/fragment.vrc3"))) << "the intermediate part stays";
    const auto probe = ovtest::run(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                    QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                                    QStringLiteral("-show_entries"),
                                    QStringLiteral("stream=codec_name,nb_read_frames"), QStringLiteral("-of"),
                                    QStringLiteral("default=nw=1"), avi});
    ASSERT_EQ(probe.exitCode, 0) << probe.err.toStdString();
    const QString out = QString::fromUtf8(probe.out);
    EXPECT_TRUE(out.contains(QStringLiteral("codec_name=rawvideo"))) << out.toStdString();
    const auto m = QRegularExpression(QStringLiteral("nb_read_frames=(\\d+)")).match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    // Six seconds at 25 frames a second.
    EXPECT_GE(m.captured(1).toInt(), 140) << out.toStdString();
    EXPECT_LE(m.captured(1).toInt(), 160) << out.toStdString();
}

// A cancel right after the start stops the save: what it wrote goes, the progress never reaches
// 100, and the end is reported once.
TEST_F(FragmentSave, CancelStopsARunningSaveAndFinishedFollows)
{
    QString error;
    const QString longer = archive(QStringLiteral("save-one-minute.vrc3"),
                                   {QStringLiteral("--video"), QStringLiteral("0:h264:160x120:25"),
                                    QStringLiteral("--duration"), QStringLiteral("60000")},
                                   error);
    if (longer.isEmpty())
        GTEST_SKIP() << error.toStdString();
    file = longer;
    camera0 = engine->Add(QStringLiteral("video"), file, 0);
    ASSERT_TRUE(camera0);
    engine->SetPosition(kArchiveStart);
    VideoSaving::Params p = Request(QStringLiteral("cancelled.vrc3"), 0, 60000);
    p.channels = {camera0->channel()};
    ASSERT_TRUE(DspCollector::instance()->saveVideo(p));
    ASSERT_TRUE(DspCollector::instance()->cancelVideoSave());
    ASSERT_TRUE(WaitFinished());

    EXPECT_EQ(signals_->Finishes(), 1);
    const auto progress = signals_->Progress();
    EXPECT_TRUE(progress.empty() || progress.back() < 100);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/cancelled.vrc3")));
    // A later save of the same source runs again.
    ASSERT_TRUE(DspCollector::instance()->saveVideo(Request(QStringLiteral("again.vrc3"), 0, 3000)));
    ASSERT_TRUE(WaitFinished(2));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/again.vrc3")));
}

// Closing the only channel of the source being saved ends the save too: the viewer's progress
// window waits for nothing that will never come.
TEST_F(FragmentSave, ClosingTheSourceWhileSavingEndsTheSave)
{
    QString error;
    file = archive(QStringLiteral("save-one-minute.vrc3"),
                   {QStringLiteral("--video"), QStringLiteral("0:h264:160x120:25"), QStringLiteral("--duration"),
                    QStringLiteral("60000")},
                   error);
    if (file.isEmpty())
        GTEST_SKIP() << error.toStdString();
    camera0 = engine->Add(QStringLiteral("video"), file, 0);
    ASSERT_TRUE(camera0);
    engine->SetPosition(kArchiveStart);
    ASSERT_TRUE(DspCollector::instance()->saveVideo(Request(QStringLiteral("closed.vrc3"), 0, 60000)));
    engine->Remove(camera0);
    camera0 = nullptr;
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(signals_->Finishes(), 1);
    const auto progress = signals_->Progress();
    EXPECT_TRUE(progress.empty() || progress.back() < 100);
    EXPECT_FALSE(cDebugLog::Captured().filter(QStringLiteral("closed while saving")).isEmpty());
}

// Requests that cannot be saved end at once with a message on the channels asked for.
TEST_F(FragmentSave, RequestsThatCannotBeSavedEndAtOnceWithAMessage)
{
    QString error;
    const QString other = archive(QStringLiteral("save-other-source.vrc3"),
                                  {QStringLiteral("--video"), QStringLiteral("0:h264:160x120:25"),
                                   QStringLiteral("--duration"), QStringLiteral("3000")},
                                  error);
    if (other.isEmpty())
        GTEST_SKIP() << error.toStdString();
    Play();
    DspChannel* elsewhere = engine->Add(QStringLiteral("video"), other, 0);
    DspChannel* events = engine->Add(QStringLiteral("event"), file, 0);
    ASSERT_TRUE(elsewhere && events);

    struct TCase
    {
        const char* what;
        std::function<void(VideoSaving::Params&)> change;
        const char* message;
    };
    const TCase cases[] = {
        {"two sources", [&](auto& p) { p.channels.append(elsewhere->channel()); }, "more than one source"},
        {"no video channel", [&](auto& p) { p.channels = {events->channel()}; }, "no video channel"},
        {"no channel at all", [](auto& p) { p.channels.clear(); }, "no video channel"},
        {"reversed range", [](auto& p) { std::swap(p.range.first, p.range.second); }, "empty or reversed"},
        {"other format", [&](auto& p) { p.fileName = folder + "/fragment.mp4"; }, "must end in .avi or .vrc3"},
        {"no size", [](auto& p) { p.fileSize = 0; }, "no size"},
    };
    int finishes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VideoSaving::Params p = Request(QStringLiteral("refused.vrc3"), 3000, 6000);
        c.change(p);
        ASSERT_TRUE(DspCollector::instance()->saveVideo(p));
        ASSERT_TRUE(WaitFinished(++finishes));
        EXPECT_TRUE(signals_->Progress().empty());
        // The message goes to the channels asked for; with none, the log has it.
        if (!p.channels.isEmpty())
            EXPECT_TRUE(engine->WaitFor([&] {
                for (const auto& m : engine->Messages())
                    if (m.details.contains(QLatin1String(c.message)))
                        return true;
                return false;
            })) << "no message saying " << c.message;
        else
            EXPECT_FALSE(cDebugLog::Captured().filter(QLatin1String(c.message)).isEmpty());
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// The request the chain gets: milliseconds of the range, bytes of a part (bounded to what the
// saver's 32-bit size holds), the camera and the flags as asked.
TEST(FragmentSaveRequest, TheViewersRequestBecomesTheSaversRecord)
{
    struct TCase
    {
        int fileSizeMb;
        uint32_t partBytes;
    };
    const TCase cases[] = {{10, 10u << 20}, {600, 600u << 20}, {5000, 4095u << 20}};
    for (const auto& c : cases) {
        VideoSaving::Params p;
        p.range = {at(1500), at(4500)};
        p.fileSize = c.fileSizeMb;
        p.deleteTemporaryFiles = true;
        p.fileName = QStringLiteral("/data/out/fragment.Vrc3");
        TSaveRequest request;
        QString error;
        ASSERT_TRUE(saverequest::fromParams(p, 7, request, error)) << error.toStdString();
        EXPECT_EQ(request.startMs, uint64_t(kArchiveStart + 1500));
        EXPECT_EQ(request.endMs, uint64_t(kArchiveStart + 4500));
        EXPECT_EQ(request.partBytes, c.partBytes) << c.fileSizeMb;
        EXPECT_EQ(request.camera, 7u);
        EXPECT_TRUE(request.deleteIntermediate);
        EXPECT_EQ(request.path, p.fileName);
    }
}

} // namespace

// The engine bridge: it lives in the engine thread with its controller, makes and deletes display
// channels there and answers for the controller when there is none.
#include "tests/viewer/channels/probemakers.h"
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/dspcollector.h"
#include "viewer/channels/intakethread.h"
#include "viewer/channels/speedcodes.h"
#include "platform/gantry/debuglog.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

namespace {

// The bridge with a running engine thread behind it. Tests call from their own thread and then
// look at the controller's record of calls, at the probe channels and at the log. The document is
// declared first, so its elements outlive the makers and the engine.
class EngineBridge : public ::testing::Test
{
protected:
    DspCollector* bridge() const { return DspCollector::instance(); }
    ScriptedController* controller() const { return engine.controller(); }

    // A channel element of the given type in the test's template document.
    QDomElement element(const QString& type, const QString& kind = QString())
    {
        QDomElement e = doc.createElement(QStringLiteral("Channel"));
        e.setAttribute(QStringLiteral("type"), type);
        // Without a kind no attribute is written and the type alone decides, as for the six types
        // "audio" to "patrol". The tests pass a kind only for types outside those six.
        if (!kind.isEmpty())
            e.setAttribute(QStringLiteral("kind"), kind);
        doc.documentElement().appendChild(e);
        return e;
    }

    // Built by a lambda run on the spot, because element() appends to the root: in a document
    // without one, documentElement() is a null element and appending to it does nothing.
    QDomDocument doc = [] {
        QDomDocument d;
        d.appendChild(d.createElement(QStringLiteral("WindowContext")));
        return d;
    }();
    ProbeMakers makers;
    ScriptedEngine engine;
};

// Signals come from the engine's side, so a spy's count may lag behind the call that caused it.
// Tests poll for the count instead of reading it once.
bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, ovtest::kPatienceMs);
}

} // namespace

// Uses no fixture on purpose: the bridge lives in this thread and has no controller. Queries must
// give neutral answers and requests must report failure, none of them crashing or hanging.
TEST(EngineBridgeWithoutController, AnswersForTheMissingController)
{
    // The bridge in this thread, with no controller to make.
    DspCollector* bridge = DspCollector::instance();
    // Watches for a signal from the refused setSpeed(3) below: a speed that was not set must not
    // be announced.
    QSignalSpy speeds(bridge, &DspCollector::speedChanged);
    cDebugLog::ClearCapture();
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Channel"));
    e.setAttribute(QStringLiteral("type"), QStringLiteral("video"));

    EXPECT_FALSE(bridge->createController());
    EXPECT_EQ(bridge->controller(), nullptr);
    // The neutral answers agree with each other: a missing controller reads as speed 0, and 0
    // counts as paused and as neither playing, right nor left.
    EXPECT_TRUE(bridge->isPaused());
    EXPECT_EQ(bridge->speed(), 0);
    EXPECT_FALSE(bridge->isPlaying());
    EXPECT_FALSE(bridge->isRight());
    EXPECT_FALSE(bridge->isLeft());
    EXPECT_FALSE(bridge->setSpeed(3));
    EXPECT_EQ(speeds.count(), 0);
    EXPECT_TRUE(bridge->timePosition().isNull());
    EXPECT_FALSE(bridge->setTimePosition(QDateTime::currentDateTimeUtc()));
    EXPECT_TRUE(bridge->diskList().isEmpty());
    EXPECT_FALSE(bridge->refreshFolderList(QStringLiteral("sda")));
    EXPECT_FALSE(bridge->saveVideo(VideoSaving::Params{}));
    EXPECT_FALSE(bridge->cancelVideoSave());
    EXPECT_FALSE(bridge->shutdown());
    EXPECT_EQ(bridge->createChannel(e), nullptr);
    // The log line comes even without a controller.
    ASSERT_FALSE(cDebugLog::Captured().isEmpty());
    // Only the newest line is checked, so lines written by the earlier calls don't matter.
    EXPECT_TRUE(cDebugLog::Captured().last().contains(QStringLiteral("create channel 'video'")));
    EXPECT_FALSE(bridge->deleteController());
    // There is no engine to take this bridge down, so the test does it, and later tests don't meet
    // a bridge that lives in this thread.
    delete bridge;
}

// There is no wait or flush before the checks: once the fixture is built, the controller must
// already be there.
TEST_F(EngineBridge, FirstCallReturnsOnlyOnceTheControllerExistsInTheEngineThread)
{
    ASSERT_NE(controller(), nullptr);
    EXPECT_EQ(controller()->thread(), engine.thread());
    EXPECT_EQ(bridge()->thread(), engine.thread());
}

// Goes through the speed codes on both sides of zero and one beyond the range. Paused is not
// simply the opposite of playing, as the code 6 shows.
TEST_F(EngineBridge, SpeedPredicatesFollowTheSpeedCode)
{
    struct Case
    {
        int speed;
        bool playing, right, left, paused;
    };
    // Codes -1 to 1 are paused, 2 to 5 play to the right and -2 to -5 to the left. So -3 gives
    // playing and left, while 6 is accepted and reported as the speed but makes all four
    // predicates false.
    const Case cases[] = {
        {0, false, false, false, true},   {1, false, false, false, true},  {-1, false, false, false, true},
        {2, true, true, false, false},    {3, true, true, false, false},   {4, true, true, false, false},
        {5, true, true, false, false},    {-2, true, false, true, false},  {-3, true, false, true, false},
        {-4, true, false, true, false},   {-5, true, false, true, false},  {6, false, false, false, false},
    };
    QSignalSpy speeds(bridge(), &DspCollector::speedChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        ASSERT_TRUE(bridge()->setSpeed(c.speed));
        EXPECT_EQ(bridge()->speed(), c.speed);
        EXPECT_EQ(bridge()->isPlaying(), c.playing);
        EXPECT_EQ(bridge()->isRight(), c.right);
        EXPECT_EQ(bridge()->isLeft(), c.left);
        EXPECT_EQ(bridge()->isPaused(), c.paused);
    }
    // One signal for each of the twelve calls, also for those that go from one paused code to
    // another.
    ASSERT_TRUE(waitFor([&] { return speeds.count() == int(std::size(cases)); }));
    EXPECT_EQ(speeds.last().at(0).toInt(), 6);
    // The calls were made from the test's thread, so this holds only if the bridge carried each
    // one over to the controller's thread.
    EXPECT_TRUE(controller()->callsInOwnThread());
}

// The clock reading is kept and relabelled as UTC, not converted. Noon at an offset of +1 hour
// would become 11:00 by conversion, and noon in New York on that day 17:00; both must come back as
// 12:00:00.250 UTC. The 250 ms show that nothing is rounded to seconds.
TEST_F(EngineBridge, TimePositionKeepsTheClockFieldsAndMarksThemUtc)
{
    const QDate day(2024, 3, 5);
    const QTime noon(12, 0, 0, 250);
    const QDateTime cases[] = {
        QDateTime(day, noon, Qt::OffsetFromUTC, 3600),
        QDateTime(day, noon, QTimeZone(QByteArrayLiteral("America/New_York"))),
        QDateTime(day, noon, Qt::UTC),
    };
    for (const QDateTime& position : cases) {
        ASSERT_TRUE(bridge()->setTimePosition(position));
        const QDateTime got = bridge()->timePosition();
        EXPECT_EQ(got.timeSpec(), Qt::UTC);
        EXPECT_EQ(got.date(), day);
        EXPECT_EQ(got.time(), noon);
    }
}

// Each type must give a probe around an engine channel of the matching kind, created in the engine
// thread although the request comes from this one.
TEST_F(EngineBridge, DisplayChannelsOfEveryKindAreMadeInTheEngineThread)
{
    const struct
    {
        QString type;
        int kind;
    } cases[] = {{QStringLiteral("audio"), 1}, {QStringLiteral("video"), 2}, {QStringLiteral("event"), 3},
                 {QStringLiteral("info"), 4},  {QStringLiteral("gps"), 5},   {QStringLiteral("patrol"), 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // Cleared in each round, so that the count of exactly one line below refers to this
        // request alone.
        cDebugLog::ClearCapture();
        DspChannel* made = bridge()->createChannel(element(c.type));
        auto* probe = qobject_cast<ProbeChannel*>(made);
        ASSERT_NE(probe, nullptr);
        // Checked apart from thread(): an object made elsewhere and moved afterwards would pass
        // the next check but not this one.
        EXPECT_EQ(probe->madeIn(), engine.thread());
        EXPECT_EQ(probe->thread(), engine.thread());
        // Without a parent nothing deletes the channel by itself, so whoever asked for it has to
        // give it back through deleteChannel().
        EXPECT_EQ(probe->parent(), nullptr);
        Channel* wrapped = probe->channel();
        ASSERT_NE(wrapped, nullptr);
        EXPECT_EQ(wrapped->kind, c.kind);
        const QStringList log = cDebugLog::Captured();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log.first().contains(QStringLiteral("'DspCollector::createChannel' in thread 0x")));
        EXPECT_TRUE(log.first().endsWith(QStringLiteral("; create channel '%1'").arg(c.type)));
        EXPECT_TRUE(bridge()->deleteChannel(made));
    }
}

// Four requests fail in two ways. For "thermal", "odd" and "patrol" the controller does make an
// engine channel, but no display channel can be built around it, so it has to be given back. For
// the element with "fail" the controller makes nothing, so there is nothing to return.
TEST_F(EngineBridge, UnshownKindsAndRefusedElementsGiveNoDisplayChannel)
{
    cDebugLog::ClearCapture();
    EXPECT_EQ(bridge()->createChannel(element(QStringLiteral("thermal"), QStringLiteral("7"))), nullptr);
    EXPECT_EQ(bridge()->createChannel(element(QStringLiteral("odd"), QStringLiteral("0"))), nullptr);
    QDomElement refused = element(QStringLiteral("video"));
    refused.setAttribute(QStringLiteral("fail"), QStringLiteral("1"));
    EXPECT_EQ(bridge()->createChannel(refused), nullptr);
    // A kind the viewer shows but whose display channel is not linked in is given back too.
    DspCollector::setChannelMaker(Channel::Patrol, {});
    // The empty maker set above is what makes this request fail: "patrol" is otherwise a type that
    // gets a display channel.
    EXPECT_EQ(bridge()->createChannel(element(QStringLiteral("patrol"))), nullptr);

    EXPECT_EQ(cDebugLog::Captured().size(), 4); // one line for every request
    // Three, not four: the refused video element never became an engine channel. As many deletions
    // as creations means that none is leaked.
    EXPECT_EQ(controller()->channelsMade(), 3);
    EXPECT_EQ(controller()->channelsDeleted(), 3);
    EXPECT_TRUE(controller()->channels().isEmpty());
    const QStringList calls = controller()->calls();
    // The number is the kind of the channel given back: 7 and 0 from the kind attributes, 6 from
    // the type "patrol".
    EXPECT_TRUE(calls.contains(QStringLiteral("deleteChannel 7")));
    EXPECT_TRUE(calls.contains(QStringLiteral("deleteChannel 0")));
    EXPECT_TRUE(calls.contains(QStringLiteral("deleteChannel 6")));
}

TEST_F(EngineBridge, DisplayChannelsAreDeletedInTheEngineThread)
{
    // Later counts are compared with this one, so probes that already exist don't disturb the
    // check.
    const int aliveBefore = ProbeChannel::alive;
    DspChannel* video = bridge()->createChannel(element(QStringLiteral("video")));
    ASSERT_NE(video, nullptr);
    // Reset first, so that a thread noted at an earlier destruction can't make the check below
    // pass.
    ProbeChannel::lastDestroyedIn = nullptr;
    EXPECT_TRUE(bridge()->deleteChannel(video));
    engine.flush(); // the deferred deletion was posted before this
    EXPECT_EQ(ProbeChannel::lastDestroyedIn.load(), engine.thread());
    EXPECT_EQ(ProbeChannel::alive, aliveBefore);
    EXPECT_EQ(controller()->channelsDeleted(), 1);
    EXPECT_TRUE(controller()->calls().contains(QStringLiteral("deleteChannel 2")));

    // Around no engine channel: still deleted, but nothing was given back.
    auto* bare = new ProbeChannel(nullptr);
    // A deferred deletion runs in the thread the object belongs to. Without the move this channel,
    // made here, would not be destroyed in the engine thread.
    bare->moveToThread(engine.thread());
    ProbeChannel::lastDestroyedIn = nullptr;
    // The result tells whether an engine channel was given back, not whether the display channel
    // is deleted: false here, yet the probe is gone after the flush.
    EXPECT_FALSE(bridge()->deleteChannel(bare));
    engine.flush();
    EXPECT_EQ(ProbeChannel::lastDestroyedIn.load(), engine.thread());
    EXPECT_EQ(ProbeChannel::alive, aliveBefore);
    EXPECT_EQ(controller()->channelsDeleted(), 1);
    EXPECT_TRUE(controller()->callsInOwnThread());
}

// Follows one save from start to end: playing at double speed, paused for the save, and back to
// double speed once the controller reports the end.
TEST_F(EngineBridge, SavingStopsPlaybackAndResumesItWhenTheControllerFinishes)
{
    ASSERT_TRUE(bridge()->setSpeed(SpeedCode::Double));
    // Set up after the first setSpeed(), so that the entries are the two changes the save causes:
    // the pause at index 0 and the resumption at index 1.
    QSignalSpy speeds(bridge(), &DspCollector::speedChanged);
    QSignalSpy started(bridge(), &DspCollector::videoSaveStarted);
    QSignalSpy progress(bridge(), &DspCollector::videoSaveProgress);
    QSignalSpy finished(bridge(), &DspCollector::videoSaveFinished);

    VideoSaving::Params params;
    params.range = {QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC),
                    QDateTime(QDate(2024, 1, 1), QTime(10, 5), Qt::UTC)};
    params.fileSize = 600;
    params.fileName = QStringLiteral("/tmp/fragment.avi");
    ASSERT_TRUE(bridge()->saveVideo(params));
    // The pause is in force as soon as saveVideo() returns; only the signals about it have to be
    // waited for.
    EXPECT_EQ(bridge()->speed(), SpeedCode::Pause);
    EXPECT_EQ(controller()->lastSave().fileName, params.fileName);
    EXPECT_EQ(controller()->lastSave().range, params.range);
    ASSERT_TRUE(waitFor([&] { return started.count() == 1 && speeds.count() == 1; }));
    EXPECT_EQ(speeds.at(0).at(0).toInt(), SpeedCode::Pause);

    // Plays the controller's part: nothing finishes the save until the test says so, which leaves
    // time to check the paused state above.
    controller()->finishSave();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1 && speeds.count() == 2; }));
    EXPECT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toInt(), 100);
    EXPECT_EQ(speeds.at(1).at(0).toInt(), SpeedCode::Double);
    EXPECT_EQ(bridge()->speed(), SpeedCode::Double);

    const QStringList calls = controller()->calls();
    const qsizetype saved = calls.indexOf(QStringLiteral("saveVideo /tmp/fragment.avi"));
    // indexOf() gives -1 for a missing entry, and an entry at 0 would have nothing before it.
    // Requiring more than 0 rules out both before saved - 1 is used as an index.
    ASSERT_GT(saved, 0);
    // The pause must come directly before the save, with no other call between them. The
    // resumption is the very last call.
    EXPECT_EQ(calls.at(saved - 1), QStringLiteral("setSpeed 0"));
    EXPECT_EQ(calls.last(), QStringLiteral("setSpeed 4"));
}

// finishSave() is not called here: the cancellation itself has to lead to the finished signal, or
// a listener would wait for ever.
TEST_F(EngineBridge, CancellingASaveRelaysItsEnd)
{
    QSignalSpy finished(bridge(), &DspCollector::videoSaveFinished);
    ASSERT_TRUE(bridge()->saveVideo(VideoSaving::Params{}));
    ASSERT_TRUE(bridge()->cancelVideoSave());
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    EXPECT_TRUE(controller()->calls().contains(QStringLiteral("cancelVideoSave")));
}

TEST_F(EngineBridge, DisksAndTheirFoldersComeFromTheController)
{
    // Only "sdc" is given folders; "sdb" is a disk with none listed.
    controller()->setDisks({QStringLiteral("sdb"), QStringLiteral("sdc")},
                           {{QStringLiteral("sdc"), {QStringLiteral("2024-01-01"), QStringLiteral("2024-01-02")}}});
    EXPECT_EQ(bridge()->diskList(), QStringList({QStringLiteral("sdb"), QStringLiteral("sdc")}));
    QSignalSpy found(bridge(), &DspCollector::foldersFound);
    // The return value says only that the request was accepted. The folders come later with
    // foldersFound, together with the disk's name, so a listener can tell which request is
    // answered.
    ASSERT_TRUE(bridge()->refreshFolderList(QStringLiteral("sdc")));
    ASSERT_TRUE(waitFor([&] { return found.count() == 1; }));
    const auto folders = found.at(0).at(0).value<SourceFolderList>();
    EXPECT_EQ(folders.first, QStringLiteral("sdc"));
    EXPECT_EQ(folders.second.size(), 2);
}

// Stops the engine while a display channel still exists, to show who owns what afterwards.
TEST_F(EngineBridge, DeletingTheControllerEndsTheEngineThreadOnce)
{
    DspChannel* info = bridge()->createChannel(element(QStringLiteral("info")));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(engine.stop());
    EXPECT_TRUE(engine.thread()->isFinished());
    // The bridge can still be asked once its thread has ended, and then answers that there is no
    // controller.
    EXPECT_EQ(bridge()->controller(), nullptr);
    // The engine channels went with the controller; display channels are their owners' to delete.
    EXPECT_EQ(ProbeChannel::alive, 1);
    // Deleted directly and not through the bridge: the engine thread has ended, so no event loop
    // is left to carry out a deferred deletion, and no code runs there that could still use the
    // object.
    delete info;
}

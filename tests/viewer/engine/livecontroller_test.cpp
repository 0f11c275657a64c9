// A recorder's live cameras through the engine controller, end to end with the simulated recorder:
// pictures come as the recorder sends them and in order, whatever the clock; camera commands from
// the display channel reach the recorder's wire; a refused login asks the user once per source and
// the play goes on with the user's answer.
#include "tests/viewer/engine/controllerfixture.h"

#include "tests/devicelogin/fakediscovery.h"
#include "tests/support/testenv.h"

#include "devicelogin/passwordhash.h"
#include "tools/fake-recorder/recorderhost.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/channels/dspvideochannel.h"
#include "viewer/engine/enginesource.h"
#include "viewer/engine/livecontrol.h"
#include "devicelogin/modaluiitem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <array>

using namespace controllertest;

namespace {

const QString kPassword = QStringLiteral("secret");

class LiveController : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The login dialog asks the discovery service for the recorder's name: never the real one.
        // One stand-in for the process, as the dialog's client is one for the process.
        static auto* discovery = new devicelogintest::cFakeDiscovery();
        if (!qEnvironmentVariableIsSet("OSTROVID_DISCOVERY_PORT"))
            qputenv("OSTROVID_DISCOVERY_PORT", QByteArray::number(discovery->port()));
        QString error;
        mArchive = archive(QStringLiteral("live-two-cameras.vrc3"),
                           {QStringLiteral("--video"), QStringLiteral("0:mjpeg:96x64:10"), QStringLiteral("--video"),
                            QStringLiteral("1:mjpeg:96x64:10"), QStringLiteral("--duration"), QStringLiteral("6000")},
                           error);
        if (mArchive.isEmpty())
            GTEST_SKIP() << error.toStdString();
    }

    bool StartRecorder(int refuseLogins = 0)
    {
        cFakeRecorder::TConfig c;
        c.port = 0;
        c.archives = {mArchive};
        c.digest = HashPassword(kPassword);
        c.faults.livePaceMs = 100;
        c.faults.refuseLogins = refuseLogins;
        QString error;
        const bool ok = mRecorder.start(c, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }

    DspChannel* AddCamera(int camera)
    {
        return mEngine->AddElement({{QStringLiteral("type"), QStringLiteral("video")},
                                    {QStringLiteral("source"), QStringLiteral("vrc3.online")},
                                    {QStringLiteral("url"), QStringLiteral("//") + mRecorder.endpoint()},
                                    {QStringLiteral("login"), QStringLiteral("admin")},
                                    {QStringLiteral("password"), HashPassword(kPassword)}},
                                   camera);
    }

    size_t PicturesOf(int camera) const
    {
        size_t n = 0;
        for (const TSeen& s : mEngine->Pictures())
            n += s.channel == camera ? 1 : 0;
        return n;
    }

    void TearDown() override
    {
        mEngine.reset();
        mRecorder.stop();
    }

    QString mArchive;
    cFakeRecorderHost mRecorder;
    std::unique_ptr<cControllerFixture> mEngine = std::make_unique<cControllerFixture>();
};

TEST_F(LiveController, PicturesComeInOrderAsTheRecorderSendsThem)
{
    ASSERT_TRUE(StartRecorder());
    const int64_t before = QDateTime::currentMSecsSinceEpoch();
    ASSERT_NE(AddCamera(0), nullptr);
    // Nothing but the channel was asked for: the clock follows the wall clock.
    EXPECT_EQ(DspCollector::instance()->speed(), 6);
    // The recorder sends a 3-second chunk every 100 ms: its pictures run far ahead of the wall
    // clock, and are shown all the same, as they come.
    ASSERT_TRUE(mEngine->WaitForPictures([](const auto& seen) { return seen.size() >= 40; }));
    const auto seen = mEngine->Pictures();
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_LT(seen[i - 1].timeMs, seen[i].timeMs) << "picture " << i;
    EXPECT_GE(seen.front().timeMs, before / 1000 * 1000); // the chunks start at the login
    EXPECT_GT(seen.back().timeMs, QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(seen.front().width, 96);
    const int64_t position = mEngine->Position();
    EXPECT_GE(position, before);
    EXPECT_LE(position, QDateTime::currentMSecsSinceEpoch());
    // A seek does not take live cameras anywhere: they go on.
    mEngine->SetPosition(before - 3600 * 1000);
    const size_t had = seen.size();
    ASSERT_TRUE(mEngine->WaitForPictures([had](const auto& s) { return s.size() >= had + 10; }));
    EXPECT_EQ(mRecorder.stats().bySelector[1], 1); // one live connection all along
}

TEST_F(LiveController, CameraCommandsReachTheWireAndBadOnesDoNot)
{
    ASSERT_TRUE(StartRecorder());
    auto* video = qobject_cast<DspVideoChannel*>(AddCamera(0));
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(mEngine->WaitForPictures([](const auto& seen) { return !seen.empty(); }));
    EXPECT_TRUE(video->egineControl(QStringList{QStringLiteral("PTZ"), QStringLiteral("12"), QStringLiteral("oops"),
                                                QStringLiteral("-1")}));
    EXPECT_TRUE(video->egineControl(QStringList{QStringLiteral("PTZ"), QStringLiteral("35100"),
                                                QStringLiteral("-450"), QStringLiteral("-1")}));
    EXPECT_TRUE(video->egineControl(QStringList{QStringLiteral("PTZ"), QStringLiteral("0"), QStringLiteral("7"),
                                                QStringLiteral("-1")}));
    ASSERT_TRUE(mRecorder.waitFor([](const auto& s) { return s.ptz.size() >= 2; }));
    EXPECT_EQ(mRecorder.stats().ptz, (QList<QByteArray>{"PTZ_35100_-450_-1\r\n", "PTZ_0_7_-1\r\n"}));
}

// Answers every login dialog that shows with the recorder's login, and counts them.
class cLoginUser : public QObject
{
public:
    cLoginUser()
    {
        mTimer.setInterval(5);
        QObject::connect(&mTimer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == mLast)
                return;
            mLast = modal;
            ++asked;
            modal->findChild<QLineEdit*>(QStringLiteral("loginEdit"))->setText(QStringLiteral("admin"));
            modal->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(kPassword);
            modal->findChild<QCheckBox*>(QStringLiteral("rememberBox"))->setChecked(false);
            QDir().mkpath(QStringLiteral(ENGINE_SCREENSHOT_DIR));
            modal->grab().save(QStringLiteral(ENGINE_SCREENSHOT_DIR "/live-login.png"));
            modal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        });
        mTimer.start();
    }
    int asked = 0;

private:
    QTimer mTimer;
    QPointer<QWidget> mLast;
};

TEST_F(LiveController, ARefusedLoginIsAskedOnceForTheSourceAndThePlayGoesOn)
{
    ASSERT_TRUE(StartRecorder(1));
    cLoginUser user;
    // Two cameras of one recorder: one source, one login, one question.
    ASSERT_NE(AddCamera(0), nullptr);
    ASSERT_NE(AddCamera(1), nullptr);
    ASSERT_TRUE(mEngine->WaitFor([this] { return PicturesOf(0) >= 5 && PicturesOf(1) >= 5; }));
    EXPECT_EQ(user.asked, 1);
    const auto stats = mRecorder.stats();
    EXPECT_EQ(stats.refused, 1);
    EXPECT_GE(stats.accepted, 1);
}

TEST(LiveControl, PtzCommandsAreReadOnlyInTheirOwnForm)
{
    struct TCase
    {
        QVariant command;
        bool ok;
        std::array<int32_t, 3> expected;
    } const cases[] = {
        {QStringList{"PTZ", "35999", "-450", "-1"}, true, {35999, -450, -1}},
        {QStringList{"PTZ", " 7", "0", "2147483647"}, true, {7, 0, 2147483647}},
        {QStringList{"PTZ", "1", "2"}, false, {}},
        {QStringList{"PTZ", "1", "2", "3", "4"}, false, {}},
        {QStringList{"ptz", "1", "2", "3"}, false, {}},
        {QStringList{"PTZ", "1", "2", "2147483648"}, false, {}},
        {QStringList{"PTZ", "0x10", "2", "3"}, false, {}},
        {QStringList{"PTZ", "", "2", "3"}, false, {}},
        {QVariant(42), false, {}},
        {QVariant(), false, {}},
    };
    for (const TCase& c : cases) {
        SPTZCommand got;
        const bool ok = livecontrol::PtzCommand(c.command, got);
        EXPECT_EQ(ok, c.ok) << c.command.toStringList().join(' ').toStdString();
        // The record is packed: its fields are read by value.
        const std::array<int32_t, 3> read{int32_t(got.arg1), int32_t(got.arg2), int32_t(got.arg3)};
        if (ok && c.ok)
            EXPECT_EQ(read, c.expected);
    }
}

// Counts how often it was run and whether it went unrun.
class cCountedItem : public CModalUIItem
{
public:
    cCountedItem(int& runs, int& dropped) : mRuns(runs), mDropped(dropped) {}
    ~cCountedItem() override
    {
        if (!mRan)
            ++mDropped;
    }
    bool Run() override
    {
        mRan = true;
        ++mRuns;
        delete this;
        return true;
    }

private:
    int& mRuns;
    int& mDropped;
    bool mRan = false;
};

TEST(LiveControl, ALoginRequestOfASourceIsShownOnceUntilItIsAnswered)
{
    int runs = 0;
    int dropped = 0;
    cLoginRequestGate gate;
    gate.Submit(new cCountedItem(runs, dropped));
    EXPECT_TRUE(gate.Open());
    gate.Submit(new cCountedItem(runs, dropped)); // another stream, another attempt: not shown
    EXPECT_EQ(dropped, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gate.Open(); }, ovtest::kPatienceMs));
    EXPECT_EQ(runs, 1);
    // Answered: the next request is the user's again.
    gate.Submit(new cCountedItem(runs, dropped));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 2; }, ovtest::kPatienceMs));
    EXPECT_EQ(dropped, 1);
    EXPECT_FALSE(gate.Open());
}

} // namespace

// The audio channel and the sound thread: the newest frame and its format changes, and which
// player the thread makes and when it lets sound be heard.
#include "tests/viewer/channels/audiofixture.h"
#include "tests/viewer/channels/soundpeers.h"
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/audioplayerthread.h"
#include "viewer/channels/dspaudiochannel.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/channels/openalaudioplayer.h"
#include "viewer/channels/sdlaudioplayer.h"
#include "settings/ovsettings.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QSignalSpy>

namespace {

using audiotest::frame;

using AudioChannelTest = audiotest::AudioChannelFixture;

} // namespace

// Sends values one after another and checks two signals: frameArrived comes for each value sent,
// formatChanged only when rate or format differs from the value before.
TEST_F(AudioChannelTest, KeepsTheNewestFrameAndAnnouncesFormatChanges)
{
    QSignalSpy changes(audio, &DspAudioChannel::formatChanged);
    QSignalSpy frames(audio, &DspAudioChannel::frameArrived);

    // Nothing came yet: no sound.
    AudioFrame now = audio->data().value<AudioFrame>();
    // Rate -1 with format 2 is how a frame without sound looks; the same pair comes back below for
    // values that are no frames.
    EXPECT_EQ(now.rate, -1);
    EXPECT_EQ(now.format, 2);
    EXPECT_TRUE(now.data.isEmpty());

    const struct
    {
        QVariant sent;
        int rate;
        int format;
        // Holds against the row above, so the order of the rows matters. A change of the rate
        // alone counts, and so does one of the format alone.
        bool changes;
    } cases[] = {
        {QVariant::fromValue(frame(8000, 0)), 8000, 0, true},
        {QVariant::fromValue(frame(8000, 0, "abcd")), 8000, 0, false},
        {QVariant::fromValue(frame(16000, 0)), 16000, 0, true},
        {QVariant::fromValue(frame(16000, 1)), 16000, 1, true},
        // What is not a frame is a frame without sound.
        {QVariant(QStringLiteral("noise")), -1, 2, true},
        {QVariant(42), -1, 2, false},
    };
    // Both counts are running totals, because the spies are never cleared between rows.
    int expectedChanges = 0;
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent.typeName());
        scripted->sendData(c.sent);
        // The flush has to come before the checks, as the signals are counted right after it.
        engine.flush();
        ++sent;
        expectedChanges += c.changes ? 1 : 0;
        EXPECT_EQ(changes.count(), expectedChanges);
        EXPECT_EQ(frames.count(), sent);
        now = audio->data().value<AudioFrame>();
        EXPECT_EQ(now.rate, c.rate);
        EXPECT_EQ(now.format, c.format);
    }

    // Reading does not consume: two reads give the same block, and it is the one carried last.
    scripted->sendAudio(frame(8000, 0, "newest"));
    engine.flush();
    // The two reads are on purpose: a channel that handed its block out once would fail the
    // second.
    EXPECT_EQ(audio->data().value<AudioFrame>().data, QByteArray("newest"));
    EXPECT_EQ(audio->data().value<AudioFrame>().data, QByteArray("newest"));
    EXPECT_EQ(frames.last().at(0).value<AudioFrame>().data, QByteArray("newest"));
}

// The name is compared as a whole and without regard to case. Whatever is not OpenAL gets the SDL
// player, "OpenAL2" included.
TEST(AudioPlayerThreadTest, TheSettingChoosesThePlayer)
{
    soundpeers::useFileOutputs();
    ScriptedEngine engine;
    const struct
    {
        const char* setting;
        bool openal;
    } cases[] = {
        {"OpenAL", true}, {"openal", true}, {"OPENAL", true}, {"SDL", false}, {"", false}, {"OpenAL2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // Must be set before the thread starts, since the player is chosen then. Each row
        // therefore gets a thread of its own, gone before the next row.
        OVSettings::setAudioAutput(QString::fromLatin1(c.setting));
        AudioPlayerThread thread;
        thread.start();
        // Asked for straight after start(), with no waiting in the test, so the thread must
        // already have its player by then.
        AudioPlayer* player = thread.player();
        ASSERT_NE(player, nullptr);
        // The player has to live in the sound thread, so that its queued slots and timers run
        // there and not in the caller's thread.
        EXPECT_EQ(player->thread(), &thread);
        EXPECT_EQ(qobject_cast<OpenALAudioPlayer*>(player) != nullptr, c.openal);
        EXPECT_EQ(qobject_cast<SDLAudioPlayer*>(player) != nullptr, !c.openal);
    }
}

// Sends playback speeds to a running thread and reads the player's mute state after each. Of the
// speeds listed, 3, 6 and 7 let sound through, and the others mute it, -3 among them.
TEST(AudioPlayerThreadTest, SoundIsHeardOnlyAtNormalForwardSpeedAndLive)
{
    soundpeers::useFileOutputs();
    ScriptedEngine engine;
    OVSettings::setAudioAutput(QStringLiteral("OpenAL"));
    AudioPlayerThread thread;
    thread.start();
    auto* player = qobject_cast<OpenALAudioPlayer*>(thread.player());
    ASSERT_NE(player, nullptr);

    // Each audible row after the first follows a muted one, so the table also proves that sound
    // comes back. Speed 3 stands in it twice, the second time after two muted rows.
    const struct
    {
        int speed;
        bool muted;
    } cases[] = {
        {3, false}, {0, true}, {6, false}, {5, true}, {7, false}, {-3, true}, {1, true},
        {3, false}, {-1, true}, {2, true}, {4, true}, {-5, true}, {99, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // The bridge's signal, as the engine thread sends it when playback changes.
        emit DspCollector::instance()->speedChanged(c.speed);
        // Read directly after the signal without running an event loop, so muting must have taken
        // effect by the time emit returns.
        EXPECT_EQ(player->isMuted(), c.muted);
    }
}

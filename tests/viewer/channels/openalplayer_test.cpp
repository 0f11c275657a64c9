// The OpenAL player on OpenAL's wave-file output: how much sound fills a buffer, that no more
// than three buffers are ever made, that each block a channel delivers is gathered once, and
// that what comes out is the tone fed in.
#include "tests/viewer/channels/audiofixture.h"
#include "tests/viewer/channels/soundpeers.h"
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/audioplayerthread.h"
#include "viewer/channels/dspaudiochannel.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/channels/openalaudioplayer.h"
#include "settings/ovsettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

using audiotest::frame;
using audiotest::waitFor;

class OpenALPlayerTest : public audiotest::AudioChannelFixture
{
protected:
    // Sends a frame and lets this thread's player take what the channel passed on.
    void deliver(const AudioFrame& f)
    {
        scripted->sendAudio(f);
        engine.flush();
        QCoreApplication::sendPostedEvents();
    }
};

} // namespace

TEST_F(OpenALPlayerTest, BuffersFillAtHalfASecondThenAQuarterAndNeverAFourth)
{
    const struct
    {
        const char* what;
        int format;
        int first; // bytes that make 500 ms at 8000 Hz
    } cases[] = {
        {"16-bit", AudioFrame::Signed16, 8000},
        {"8-bit", AudioFrame::Unsigned8, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenALAudioPlayer player;
        ASSERT_TRUE(player.hasDevice());
        // Muted before a source is set: the channel is not listened to and no timer runs, so
        // nothing plays and the queue stays as the steps below leave it.
        EXPECT_FALSE(player.mute(true));
        EXPECT_TRUE(player.isMuted());
        ASSERT_TRUE(player.setSource(audio));
        EXPECT_FALSE(player.timerActive());
        deliver(frame(8000, c.format, QByteArray(c.first, '\x40')));
        EXPECT_EQ(player.pendingBytes(), 0);

        const int next = c.first / 2;
        const struct
        {
            int bytes;
            int made;
            int queued;
            int pending;
        } steps[] = {
            {c.first - 2, 0, 0, c.first - 2},
            {2, 1, 1, 0},            // 500 ms with nothing queued
            {next - 2, 1, 1, next - 2},
            {2, 2, 2, 0},            // 250 ms with sound queued
            {next, 3, 3, 0},
            {next, 3, 3, next},      // three buffers queued: no fourth is made
            {c.first, 3, 3, next + c.first},
        };
        for (const auto& s : steps) {
            player.getBuffer(frame(8000, c.format, QByteArray(s.bytes, '\x40')));
            EXPECT_EQ(player.buffersMade(), s.made);
            EXPECT_EQ(player.buffersQueued(), s.queued);
            EXPECT_EQ(player.pendingBytes(), s.pending);
        }

        // Playing: the first buffer plays out, is taken back and carries the next sound.
        EXPECT_TRUE(player.mute(false));
        EXPECT_TRUE(player.timerActive());
        ASSERT_TRUE(waitFor([&] { return player.buffersHandedOver() >= 4; }));
        EXPECT_EQ(player.buffersMade(), 3);
        EXPECT_LE(player.buffersQueued(), 3);
    }
}

TEST_F(OpenALPlayerTest, GathersEachDeliveredBlockOnce)
{
    OpenALAudioPlayer player;
    ASSERT_TRUE(player.setSource(audio));
    // Two blocks arrive before the player's thread gets to either of them.
    scripted->sendAudio(frame(8000, AudioFrame::Signed16, QByteArray(1000, 'a')));
    scripted->sendAudio(frame(8000, AudioFrame::Signed16, QByteArray(1000, 'b')));
    engine.flush();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(player.pendingData(), QByteArray(1000, 'a') + QByteArray(1000, 'b'));

    // A block of another format replaces what was gathered; one without sound, or with no rate,
    // empties it.
    deliver(frame(16000, AudioFrame::Signed16, "xy"));
    EXPECT_EQ(player.pendingData(), QByteArray("xy"));
    for (const AudioFrame& silent : {frame(-1, AudioFrame::NoSound, {}), frame(0, AudioFrame::Signed16, "zz"),
                                     frame(8000, 9, "zz")}) {
        deliver(frame(8000, AudioFrame::Signed16, "ab"));
        deliver(silent);
        EXPECT_EQ(player.pendingBytes(), 0);
    }

    // A block the old channel sent after the player moved on is not taken.
    scripted->sendAudio(frame(8000, AudioFrame::Signed16, "late"));
    ASSERT_FALSE(player.setSource(nullptr));
    engine.flush();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(player.pendingBytes(), 0);
}

TEST_F(OpenALPlayerTest, WaveOutputHoldsTheToneFedIn)
{
    const struct
    {
        const char* sampleFormat;
        int format;
    } cases[] = {
        {"s16le", AudioFrame::Signed16},
        {"u8", AudioFrame::Unsigned8},
    };
    OVSettings::setAudioAutput(QStringLiteral("OpenAL"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampleFormat);
        const QByteArray samples = soundpeers::sine(QString::fromLatin1(c.sampleFormat), 8000, 440, 1.0);
        ASSERT_FALSE(samples.isEmpty());
        {
            AudioPlayerThread thread;
            thread.start();
            auto* player = qobject_cast<OpenALAudioPlayer*>(thread.player());
            ASSERT_NE(player, nullptr);
            // Muted while the sound is handed over, so that all of it is queued before it plays
            // and no gap can come between the buffers.
            player->mute(true);
            ASSERT_TRUE(player->setSource(audio));
            // Four quarters of a second: the first two fill the first buffer, each other one more.
            const qsizetype quarter = samples.size() / 4;
            for (int i = 0; i < 4; ++i) {
                const AudioFrame f = frame(8000, c.format, samples.mid(i * quarter, i == 3 ? -1 : quarter));
                QMetaObject::invokeMethod(player, [player, f] { player->getBuffer(f); }, Qt::QueuedConnection);
            }
            ASSERT_TRUE(waitFor([&] { return player->buffersHandedOver() == 3; }));
            EXPECT_EQ(player->buffersQueued(), 3);
            ASSERT_TRUE(player->mute(false));
            ASSERT_TRUE(waitFor([&] { return player->buffersQueued() == 0; }));
            // The thread ends: the player closes the device, which completes the file.
        }
        const auto tone = soundpeers::measureTone(soundpeers::openalOutputPath());
        ASSERT_TRUE(tone.ok) << tone.error.toStdString();
        EXPECT_NEAR(tone.seconds, 1.0, 0.03);
        EXPECT_NEAR(tone.frequency, 440.0, 15.0);
    }
}

TEST_F(OpenALPlayerTest, GatheredSoundKeepsTheNewestTenSeconds)
{
    OpenALAudioPlayer player;
    player.mute(true);
    ASSERT_TRUE(player.setSource(audio));
    // 8-bit at 8000 Hz: the three buffers take 500, 250 and 250 ms; what follows waits, at most
    // ten seconds of it.
    for (int i = 0; i < 50; ++i)
        player.getBuffer(frame(8000, AudioFrame::Unsigned8, QByteArray(2000, char(i))));
    EXPECT_EQ(player.buffersQueued(), 3);
    const QByteArray pending = player.pendingData();
    ASSERT_EQ(pending.size(), 80000);
    EXPECT_EQ(pending.back(), char(49));
}

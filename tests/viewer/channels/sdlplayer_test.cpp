// The SDL player on SDL's disk output: what it writes is the sound fed in, each block once, with
// silence where nothing came; the output opens, reopens, pauses and locks as the source changes.
#include "tests/viewer/channels/audiofixture.h"
#include "tests/viewer/channels/soundpeers.h"
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/audioplayerthread.h"
#include "viewer/channels/dspaudiochannel.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/channels/sdlaudioplayer.h"
#include "settings/ovsettings.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

using audiotest::frame;
using audiotest::waitFor;

// An audio channel fed by the scripted engine, played by the SDL player in the sound thread.
class SdlPlayerTest : public audiotest::AudioChannelFixture
{
protected:
    void SetUp() override
    {
        soundpeers::useFileOutputs();
        QFile::remove(soundpeers::sdlOutputPath());
        AudioChannelFixture::SetUp();
        if (HasFatalFailure())
            return;
        OVSettings::setAudioAutput(QStringLiteral("SDL"));
        thread = std::make_unique<AudioPlayerThread>();
        thread->start();
        player = qobject_cast<SDLAudioPlayer*>(thread->player());
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        stopPlayer();
        AudioChannelFixture::TearDown();
    }
    // Ends the sound thread: the player closes the output, and SDL closes its file.
    void stopPlayer()
    {
        thread.reset();
        player = nullptr;
    }
    void send(const AudioFrame& f)
    {
        scripted->sendAudio(f);
        engine.flush();
    }

    std::unique_ptr<AudioPlayerThread> thread;
    SDLAudioPlayer* player = nullptr;
};

} // namespace

TEST_F(SdlPlayerTest, WritesEachBlockOnceWithSilenceAround)
{
    const struct
    {
        const char* sampleFormat;
        int format;
        int sdlFormat;
        char silence;
    } cases[] = {
        {"s16le", AudioFrame::Signed16, 0x8010, '\0'},
        // 8-bit sound is unsigned here as in the OpenAL player: silence is 0x80.
        {"u8", AudioFrame::Unsigned8, 0x0008, '\x80'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampleFormat);
        if (!player) {
            thread = std::make_unique<AudioPlayerThread>();
            thread->start();
            player = qobject_cast<SDLAudioPlayer*>(thread->player());
            ASSERT_NE(player, nullptr);
        }
        QFile::remove(soundpeers::sdlOutputPath());
        const QByteArray samples = soundpeers::sine(QString::fromLatin1(c.sampleFormat), 8000, 440, 0.5);
        ASSERT_FALSE(samples.isEmpty());

        // Muted while the blocks come, so that the output opens paused and plays them in one go
        // once every block is queued.
        ASSERT_TRUE(player->mute(true));
        ASSERT_TRUE(player->setSource(audio));
        // Blocks of uneven sizes, many more than one period needs: none may be played twice.
        qsizetype at = 0;
        for (int size : {1000, 2, 1536, 300, 4096, 1000}) {
            if (at >= samples.size())
                break;
            send(frame(8000, c.format, samples.mid(at, size)));
            at += size;
        }
        if (at < samples.size())
            send(frame(8000, c.format, samples.mid(at)));

        ASSERT_TRUE(waitFor([&] { return player->queuedBytes() == samples.size(); }));
        EXPECT_EQ(player->outputFormat(), c.sdlFormat);
        EXPECT_EQ(player->outputRate(), 8000);
        EXPECT_TRUE(player->isPaused());
        ASSERT_TRUE(player->mute(false));
        ASSERT_TRUE(waitFor([&] { return player->queuedBytes() == 0; }));
        stopPlayer();

        QFile out(soundpeers::sdlOutputPath());
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray written = out.readAll();
        const qsizetype start = written.indexOf(samples);
        ASSERT_GE(start, 0) << "the sound fed in is not in SDL's output of " << written.size() << " bytes";
        EXPECT_EQ(written.left(start), QByteArray(start, c.silence));
        const qsizetype after = start + samples.size();
        EXPECT_EQ(written.mid(after), QByteArray(written.size() - after, c.silence));
    }
}

TEST_F(SdlPlayerTest, OutputFollowsFormatAndSource)
{
    ASSERT_TRUE(player->setSource(audio));
    // A source without sound keeps the output closed.
    EXPECT_EQ(player->outputFormat(), 0);
    send(frame(-1, AudioFrame::NoSound, {}));
    EXPECT_EQ(player->opens(), 0);

    const QByteArray block(1024, '\0');
    enum Step { Frame, Silence, ClearSource, SetSource };
    const struct
    {
        const char* what;
        Step step;
        int rate;
        int opens;
        int outputRate;
        bool locked;
        bool paused;
    } steps[] = {
        {"first sound opens the output", Frame, 8000, 1, 8000, false, false},
        {"the same format keeps it", Frame, 8000, 1, 8000, false, false},
        {"no source pauses and locks", ClearSource, 0, 1, 8000, true, true},
        {"and again changes nothing", ClearSource, 0, 1, 8000, true, true},
        {"the source back unlocks without reopening", SetSource, 0, 1, 8000, false, false},
        {"set again while unlocked", SetSource, 0, 1, 8000, false, false},
        {"a new rate reopens", Frame, 16000, 2, 16000, false, false},
        {"locked again", ClearSource, 0, 2, 16000, true, true},
        // The channel changed its rate while the output was locked: the output is reopened
        // without waiting on SDL's audio thread, which waits for the lock.
        {"a new rate while locked", Frame, 22050, 2, 16000, true, true},
        {"source of the new rate reopens", SetSource, 0, 3, 22050, false, false},
        {"locked once more", ClearSource, 0, 3, 22050, true, true},
        {"the channel falls silent meanwhile", Silence, 0, 3, 22050, true, true},
        // Setting a silent source unpauses the output but leaves it locked...
        {"a silent source", SetSource, 0, 3, 22050, true, false},
        // ...until its first sound, of the format already open.
        {"its first sound frees the output", Frame, 22050, 3, 22050, false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        switch (s.step) {
        case Frame:
            send(frame(s.rate, AudioFrame::Signed16, block));
            break;
        case Silence:
            send(frame(-1, AudioFrame::NoSound, {}));
            break;
        case ClearSource:
            ASSERT_TRUE(player->setSource(nullptr));
            break;
        case SetSource:
            ASSERT_TRUE(player->setSource(audio));
            break;
        }
        // Frames reach the player queued; a call into its thread comes after them.
        EXPECT_EQ(player->opens(), s.opens);
        EXPECT_EQ(player->outputRate(), s.outputRate);
        // The lock is taken once and released only when taken.
        EXPECT_EQ(player->lockDepth(), s.locked ? 1 : 0);
        EXPECT_EQ(player->isPaused(), s.paused);
    }

    // Muting pauses the output, and a change of format while muted keeps it paused; unmuting
    // resumes it.
    EXPECT_TRUE(player->mute(true));
    EXPECT_TRUE(player->isPaused());
    send(frame(11025, AudioFrame::Signed16, block));
    ASSERT_TRUE(waitFor([&] { return player->opens() == 4; }));
    EXPECT_EQ(player->outputRate(), 11025);
    EXPECT_TRUE(player->isPaused());
    EXPECT_TRUE(player->mute(false));
    EXPECT_FALSE(player->isPaused());
}

TEST_F(SdlPlayerTest, QueueKeepsTheNewestFourSeconds)
{
    ASSERT_TRUE(player->mute(true));
    ASSERT_TRUE(player->setSource(audio));
    // Five seconds of 16-bit sound at 8000 Hz while nothing plays.
    for (int second = 0; second < 5; ++second)
        send(frame(8000, AudioFrame::Signed16, QByteArray(16000, char(second + 1))));
    // A call into the player's thread comes after the frames it was sent before.
    EXPECT_EQ(player->opens(), 1);
    EXPECT_EQ(player->queuedBytes(), 4 * 16000);
}

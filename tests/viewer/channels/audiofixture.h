/*
 * Sets up an audio channel with the scripted engine behind it, and offers helpers to build audio
 * frames and to wait for a condition. The fixture asks the collector for a display channel from an
 * "audio" element, then fetches the engine channel that request brought into being. A test feeds
 * frames in through `scripted` and observes them at `audio`. The engine is a member, so it exists
 * before SetUp() and outlives the channel deleted in TearDown().
 */
#pragma once

// An audio channel made by the channel collector and fed by the scripted engine: what the audio
// channel and the player tests start from.
#include "tests/support/testenv.h"
#include "tests/viewer/channels/soundpeers.h"
#include "tests/viewer/scripted/scriptedengine.h"

#include "platform/intake/audioframe.h"
#include "viewer/channels/dspaudiochannel.h"
#include "viewer/channels/dspcollector.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QTest>

#include <functional>

namespace audiotest {

inline bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, ovtest::kPatienceMs);
}

// The default data is 16 bytes of value 1, so a test that cares only about rate or format still
// sends a frame that isn't empty.
inline AudioFrame frame(int rate, int format, const QByteArray& data = QByteArray(16, '\x01'))
{
    AudioFrame f;
    f.rate = rate;
    f.format = format;
    f.data = data;
    return f;
}

class AudioChannelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        soundpeers::useFileOutputs();
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("Channel"));
        e.setAttribute(QStringLiteral("type"), QStringLiteral("audio"));
        audio = qobject_cast<DspAudioChannel*>(DspCollector::instance()->createChannel(e));
        ASSERT_NE(audio, nullptr);
        // Looked up after createChannel(), because the engine channel is made by that call.
        scripted = engine.controller()->channelAs<ScriptedChannel>(Channel::Audio);
        ASSERT_NE(scripted, nullptr);
    }
    void TearDown() override
    {
        // TearDown() also runs when an assertion in SetUp() failed, and then there may be no
        // channel to delete.
        if (audio)
            DspCollector::instance()->deleteChannel(audio);
    }

    ScriptedEngine engine;
    DspAudioChannel* audio = nullptr;
    ScriptedChannel* scripted = nullptr;
};

} // namespace audiotest

// The display channel base: what an engine channel sends reaches it in the engine thread, the
// last-data clock follows data and messages, and the element operations change the template's
// own node.
#include "tests/viewer/channels/probemakers.h"
#include "tests/viewer/scripted/scriptedengine.h"
#include "tests/support/testenv.h"

#include "viewer/channels/dspcollector.h"
#include "platform/intake/channelinfo.h"

#include <gtest/gtest.h>

#include <QDomDocument>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Silence required before a send. A clock that was not restarted would then read at least 50 ms
// more than a timer started at the send, so the two cases can be told apart.
constexpr int kQuietMs = 50;

// One video display channel with the scripted engine channel it wraps. The members are destroyed
// in reverse order, so the makers and the document outlive the engine.
class DisplayChannel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc.appendChild(doc.createElement(QStringLiteral("WindowContext")));
        node = doc.createElement(QStringLiteral("Channel"));
        node.setAttribute(QStringLiteral("type"), QStringLiteral("video"));
        // The element hangs in a real document, so a change made through the channel can also be
        // looked for in the document's text.
        doc.documentElement().appendChild(node);
        probe = qobject_cast<ProbeChannel*>(DspCollector::instance()->createChannel(node));
        ASSERT_NE(probe, nullptr);
        // The engine channel comes with the createChannel() call above, so it can be fetched only
        // now.
        scripted = engine.controller()->channelAs<ScriptedVideoChannel>(Channel::Video);
        ASSERT_NE(scripted, nullptr);
    }
    void TearDown() override
    {
        // Also reached after a failed SetUp(), when the pointer may still be null.
        if (probe)
            DspCollector::instance()->deleteChannel(probe);
    }

    // Waits (on the condition) until the channel has heard nothing for a while.
    void letTheClockRun()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe->lastDataElapsed() >= kQuietMs; }, ovtest::kPatienceMs));
    }

    QDomDocument doc;
    QDomElement node;
    ProbeMakers makers;
    ScriptedEngine engine;
    ProbeChannel* probe = nullptr;
    ScriptedVideoChannel* scripted = nullptr;
};

} // namespace

// The slot reads data() at the moment the relay arrives. If the signal went out before the value
// was stored, the slot could see an invalid value and the wait would go on.
TEST_F(DisplayChannel, DataSentInAnyThreadIsStoredBeforeTheRelaySignal)
{
    letTheClockRun();
    // Written and read in this thread alone, since the slot runs in the receiver's thread. An
    // invalid value means that no relay has come yet.
    QVariant seenAtRelay;
    QObject receiver; // GUI thread: the relay arrives queued
    QObject::connect(probe, &DspChannel::sigData, &receiver, [&] { seenAtRelay = probe->data(); });
    QElapsedTimer sinceSend;
    sinceSend.start();
    scripted->sendData(QStringLiteral("first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seenAtRelay.isValid(); }, ovtest::kPatienceMs));
    EXPECT_EQ(seenAtRelay.toString(), QStringLiteral("first"));
    // The clock was restarted before the value was stored.
    EXPECT_LE(probe->elapsedAtData(), sinceSend.elapsed());
    // After at least 50 ms of silence, a clock left running would be ahead of sinceSend by that
    // much.
    EXPECT_LE(probe->lastDataElapsed(), sinceSend.elapsed());
}

TEST_F(DisplayChannel, AMessageRestartsTheClockLikeData)
{
    letTheClockRun();
    QElapsedTimer sinceSend;
    sinceSend.start();
    scripted->sendMessage(1, 3, QStringLiteral("Connection lost"), QStringLiteral("retrying"));
    // The checks below read the channel directly, so the engine thread has to be through with the
    // message first. No signal is awaited here.
    engine.flush();
    EXPECT_LE(probe->lastDataElapsed(), sinceSend.elapsed());
    const VRCMessage got = probe->message();
    EXPECT_EQ(got.kind, 1);
    EXPECT_EQ(got.level, 3);
    EXPECT_EQ(got.caption, QStringLiteral("Connection lost"));
    EXPECT_EQ(got.details, QStringLiteral("retrying"));
    EXPECT_FALSE(probe->data().isValid()); // a message is no data
}

// Sends a record and then a picture through the same data() slot. The second replaces the first,
// so each is checked before the next is sent.
TEST_F(DisplayChannel, EveryKindOfValueCrossesIntact)
{
    ChannelInfo info;
    info.caption1 = QStringLiteral("Gate");
    info.frameRate = 0.025;
    info.timeRange = {QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC)};
    scripted->sendInfo(info);
    engine.flush();
    const ChannelInfo got = probe->data().value<ChannelInfo>();
    EXPECT_EQ(got.caption1, info.caption1);
    // Compared exactly, though it is a floating-point number: the value is only carried across,
    // never calculated with.
    EXPECT_EQ(got.frameRate, info.frameRate);
    EXPECT_EQ(got.timeRange, info.timeRange);

    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::green);
    scripted->sendPicture(picture);
    engine.flush();
    // data() hands out a weak pointer to the picture. It is turned into a strong one and held, so
    // the image can't vanish during the comparison, and a null result would mean that nobody keeps
    // it alive.
    const QSharedPointer<QImage> held = probe->data().value<QWeakPointer<QImage>>().toStrongRef();
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, picture);
}

// QDomElement is a handle to a shared node, not a copy of it. What the channel writes through its
// handle is therefore seen through `node` and in the text of `doc`.
TEST_F(DisplayChannel, ElementOperationsChangeTheTemplatesOwnNode)
{
    // Creating the channel from the element doesn't hand it over: until setDomElement() is called,
    // reads give the caller's default.
    EXPECT_EQ(probe->attribute(QStringLiteral("zoom"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(probe->domElement().isNull());
    ASSERT_TRUE(probe->setDomElement(node));
    EXPECT_EQ(probe->domElement(), node);
    EXPECT_EQ(probe->attribute(QStringLiteral("type")), QStringLiteral("video"));
    EXPECT_TRUE(probe->setAttribute(QStringLiteral("zoom"), QStringLiteral("12")));
    EXPECT_EQ(node.attribute(QStringLiteral("zoom")), QStringLiteral("12"));
    EXPECT_TRUE(doc.toString().contains(QStringLiteral("zoom=\"12\"")));
    EXPECT_TRUE(probe->removeAttribute(QStringLiteral("zoom")));
    EXPECT_FALSE(node.hasAttribute(QStringLiteral("zoom")));
    // A removed attribute gives the default again, not the old "12" and not an empty string.
    EXPECT_EQ(probe->attribute(QStringLiteral("zoom"), QStringLiteral("0")), QStringLiteral("0"));
}

// Needs neither engine nor collector: the channel is built in this thread around a null engine
// channel, and its clock runs from the start all the same.
TEST(DisplayChannelAlone, WithoutAnEngineChannelNothingArrivesAndTheClockRunsOn)
{
    ProbeChannel bare(nullptr);
    EXPECT_EQ(bare.channel(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bare.lastDataElapsed() >= kQuietMs; }, ovtest::kPatienceMs));
    const int before = bare.lastDataElapsed();
    // Gives anything queued for the channel a chance to arrive, so that the checks after it mean
    // something.
    QCoreApplication::processEvents();
    EXPECT_GE(bare.lastDataElapsed(), before);
    EXPECT_FALSE(bare.data().isValid());
}

// Pins down what an untouched record looks like. In the counter, the bit rate and the mask size a
// stored 0 differs from the default of -1; in progress and status it does not, because they start
// at 0.
TEST(ChannelRecords, DefaultsAreThoseEveryReaderExpects)
{
    const ChannelInfo info;
    EXPECT_TRUE(info.caption1.isEmpty());
    EXPECT_TRUE(info.caption2.isEmpty());
    EXPECT_TRUE(info.timeZone.isEmpty());
    EXPECT_EQ(info.frameRate, -1.0);
    EXPECT_EQ(info.counter, -1);
    EXPECT_EQ(info.bitRate, -1);
    EXPECT_TRUE(info.sourceTime.isNull());
    EXPECT_EQ(info.progress, 0);
    EXPECT_EQ(info.status, 0);
    EXPECT_TRUE(info.timeRange.first.isNull());
    EXPECT_TRUE(info.timeRange.second.isNull());
    EXPECT_EQ(info.maskWidth, -1);
    EXPECT_EQ(info.maskHeight, -1);
    EXPECT_TRUE(info.mask.isEmpty());
    EXPECT_EQ(info.horizontalScale, 1.0);
    EXPECT_EQ(info.verticalScale, 1.0);

    const VRCMessage message;
    EXPECT_EQ(message.kind, 0);
    EXPECT_EQ(message.level, -1);
    EXPECT_TRUE(message.caption.isEmpty());
    EXPECT_TRUE(message.details.isEmpty());
}

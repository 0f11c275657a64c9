// A source's sound, positions and patrol records held for the clock, with hand-made blocks: what
// is due when, what a seek, a backward play or the end of the recording does to it, and the
// bounds a damaged or endless channel meets.
#include "viewer/engine/mediafeeds.h"

#include "bricks/messages/catalogue/blocks.h"
#include "platform/intake/audioframe.h"
#include "platform/intake/patrol.h"
#include "viewer/engine/patrolrecord.h"

#include <gtest/gtest.h>

#include <QtEndian>

namespace {

constexpr uint32_t kSound = 16;
constexpr uint32_t kPatrol = uint32_t(patrolrecord::kPatrolChannel);

// 100 ms of 16-bit mono sound at 8 kHz, timed `timeMs`; sample i holds first + i.
cMemBlock soundBlock(int64_t timeMs, int16_t first)
{
    QByteArray samples(1600, '\0');
    for (int i = 0; i < 800; ++i)
        qToLittleEndian(int16_t(first + i), samples.data() + 2 * i);
    TSoundData head;
    head.time = uint64_t(timeMs);
    head.sampleRate = 8000;
    head.bytesPerSample = 2;
    head.channels = 1;
    return cSoundBlock(head, samples.constData(), uint32_t(samples.size()));
}

cMemBlock patrolBlock(int64_t timeMs, const QByteArray& record)
{
    TRawBinaryData head;
    head.time = uint64_t(timeMs);
    return cRawBinaryBlock(head, record.constData(), uint32_t(record.size()));
}

std::vector<int16_t> samplesOf(const std::vector<cMediaFeeds::TOut>& out)
{
    std::vector<int16_t> all;
    for (const cMediaFeeds::TOut& o : out) {
        const AudioFrame frame = o.data.value<AudioFrame>();
        for (qsizetype i = 0; i + 1 < frame.data.size(); i += 2)
            all.push_back(qFromLittleEndian<int16_t>(frame.data.constData() + i));
    }
    return all;
}

TEST(MediaFeeds, SoundWaitsForTheClockPlaysForwardOnlyAndStartsAtASeeksPosition)
{
    cMediaFeeds feeds;
    feeds.Restart(1000, true);
    EXPECT_TRUE(feeds.Take(kSound, soundBlock(1000, 0)));
    EXPECT_TRUE(feeds.Take(kSound, soundBlock(1100, 800)));
    EXPECT_TRUE(feeds.Due(1050, 0).empty()) << "paused";
    EXPECT_TRUE(feeds.Due(990, 1).empty()) << "not reached yet";
    std::vector<int16_t> got = samplesOf(feeds.Due(1000, 1));
    ASSERT_EQ(got.size(), 800u);
    EXPECT_EQ(got.front(), 0);
    EXPECT_EQ(samplesOf(feeds.Due(1150, 1)).front(), 800);

    // A seek into the middle of a block: the sound starts at the position; what was held goes.
    feeds.Take(kSound, soundBlock(1200, 1600));
    feeds.Restart(1050, true);
    feeds.Take(kSound, soundBlock(1000, 0));
    got = samplesOf(feeds.Due(1100, 1));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), 400);

    // Backward nothing is heard.
    feeds.Restart(5000, false);
    feeds.Take(kSound, soundBlock(4000, 0));
    EXPECT_TRUE(feeds.Due(4000, -1).empty());
    EXPECT_TRUE(feeds.Due(4000, 1).empty());
}

TEST(MediaFeeds, SoundFromTheRecordingsEndOnIsNotSent)
{
    cMediaFeeds feeds;
    feeds.Restart(0, true);
    feeds.SetEnd(200);
    feeds.Take(kSound, soundBlock(100, 0));
    feeds.Take(kSound, soundBlock(200, 800)); // silence the decoder made of a chunk past the end
    EXPECT_EQ(samplesOf(feeds.Due(250, 1)).size(), 800u);
}

TEST(MediaFeeds, PatrolRecordsComeAtTheirTimeInEitherDirectionAndAfterASeekOnlyTheNewOnes)
{
    PatrolChannelTrack track;
    track.area = QRect(0, 0, 10, 10);
    track.marker = QRect(2, 2, 3, 3);
    track.status = 1 << 3;
    const QByteArray record = patrolrecord::encodeTrack(track);

    cMediaFeeds feeds;
    feeds.Restart(0, true);
    feeds.Take(kPatrol, patrolBlock(100, record));
    feeds.Take(kPatrol, patrolBlock(300, record));
    EXPECT_EQ(feeds.Due(50, 0).size(), 0u);
    const auto due = feeds.Due(200, 0); // paused after a seek: what the position has reached
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].channel, kPatrol);
    EXPECT_EQ(due[0].data.value<PatrolChannelTrack>(), track);

    feeds.Restart(1000, false);
    EXPECT_TRUE(feeds.Due(0, -1).empty()) << "held before the seek";
    feeds.Take(kPatrol, patrolBlock(900, record));
    feeds.Take(kPatrol, patrolBlock(700, record));
    EXPECT_EQ(feeds.Due(800, -1).size(), 1u);
    EXPECT_EQ(feeds.Due(600, -1).size(), 1u);

    // A channel that never reaches the clock cannot make the feed hoard.
    feeds.Restart(0, true);
    for (size_t i = 0; i < cMediaFeeds::kMaxWaiting + 10; ++i)
        feeds.Take(kPatrol, patrolBlock(1000 + int64_t(i), record));
    EXPECT_EQ(feeds.Due(1'000'000, 1).size(), cMediaFeeds::kMaxWaiting);
}

TEST(MediaFeeds, DamagedPatrolRecordsAreReportedBoundedAndOtherDataPassesBy)
{
    PatrolChannelTrack track;
    QByteArray damaged = patrolrecord::encodeTrack(track);
    damaged.chop(4);
    ASSERT_EQ(patrolrecord::parse(damaged).kind, patrolrecord::sParsed::Invalid);

    cMediaFeeds feeds;
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(feeds.Take(kPatrol, patrolBlock(i, damaged)));
    const auto messages = feeds.TakeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_LE(messages.size(), 16u);
    EXPECT_EQ(messages[0].first, kPatrol);
    EXPECT_FALSE(messages[0].second.details.isEmpty());
    EXPECT_TRUE(feeds.TakeMessages().empty());
    EXPECT_TRUE(feeds.Due(1000, 1).empty());

    // Foreign data of the patrol channel is taken and dropped; blocks of other channels are not
    // the feed's.
    EXPECT_TRUE(feeds.Take(kPatrol, patrolBlock(5, QByteArray(16, '\x01'))));
    EXPECT_FALSE(feeds.Take(7, patrolBlock(5, QByteArray(16, '\x01'))));
    EXPECT_TRUE(feeds.Due(1000, 1).empty());
}

} // namespace

// What a chain's notifications mean to the engine channels: messages and their levels, event
// lists of both forms with their bounds, and every field of the information record.
#include "viewer/engine/channelnotes.h"

#include "bricks/messages/catalogue/blocks.h"
#include "bricks/streams/video/videostream.h"
#include "tests/bricks/streams/streamfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The base of the times in this file, with cases written as offsets in milliseconds. It must not
// be zero, as a range of zeros means that there is no source yet.
constexpr uint64_t T0 = 1'700'000'000'000; // 2023-11-14 22:13:20 UTC
// The sender matters for indexing progress, where a clearing message from this one must not count
// as the reader's.
const uint32_t kStreamSender = FOURCC("Strm");

// Comparing two QDateTime values compares the instants whatever their zones, which is why some
// tests check timeSpec() separately.
QDateTime utc(uint64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

// ---- messages

struct TMessageCase
{
    const char* name;
    uint32_t msgClass;
    // The level as sent, which may lie outside 0 to 6; shownLevel is what must come out after it
    // is brought into that range.
    int32_t level;
    int kind;
    int shownLevel;
};
// GoogleTest finds this through the argument's namespace and prints the case by name instead of
// dumping its bytes. It has to stay in the same namespace as the struct.
void PrintTo(const TMessageCase& c, std::ostream* os)
{
    *os << c.name;
}

class Messages : public ::testing::TestWithParam<TMessageCase>
{
};

// The class decides the kind and the level decides the slot, independently of each other. The same
// two texts are sent in every case, so a withdrawal with empty texts shows that they were dropped
// on purpose and not merely absent.
TEST_P(Messages, TakeTheirLookAndSlotFromClassAndLevel)
{
    const TMessageCase c = GetParam();
    VRCMessage m;
    ASSERT_TRUE(channelnotes::Message(messageNotify(kStreamSender, c.level, c.msgClass, mk::kMsgWaitSync,
                                                    "No Header", "Wait for stream sync"),
                                      m));
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.level, c.shownLevel);
    if (c.kind == VRCMessage::Withdraw) {
        EXPECT_TRUE(m.caption.isEmpty());
        EXPECT_TRUE(m.details.isEmpty());
    } else {
        EXPECT_EQ(m.caption, "No Header");
        EXPECT_EQ(m.details, "Wait for stream sync");
    }
}

// Levels are clamped, not refused: -1 and the smallest int32_t become 0, and 40 becomes 6. The
// names turn into parts of the test names, so they may hold only letters, digits and underscores,
// and no two may be equal.
INSTANTIATE_TEST_SUITE_P(
    Table, Messages,
    ::testing::Values(TMessageCase{"ErrorRed", mk::kMsgError, kReaderLevel, 1, 6},
                      TMessageCase{"WarningBlueGrey", mk::kMsgWarning, kStreamLevel, 2, 3},
                      TMessageCase{"GeneralGreenGrey", mk::kMsgGeneral, kSourceLevel, 3, 5},
                      TMessageCase{"ClearWithdraws", mk::kMsgClear, kSourceLevel, VRCMessage::Withdraw, 5},
                      TMessageCase{"LevelZero", mk::kMsgWarning, 0, 2, 0},
                      TMessageCase{"NoLevelTakesTheLowest", mk::kMsgWarning, -1, 2, 0},
                      TMessageCase{"LevelAboveSixTakesTheHighest", mk::kMsgError, 40, 1, 6},
                      TMessageCase{"FarNegativeLevel", mk::kMsgClear, std::numeric_limits<int32_t>::min(),
                                   VRCMessage::Withdraw, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessagesRefused, UnknownClassAndOtherBlocks)
{
    VRCMessage m;
    // Filled beforehand so that the checks at the end can show that a refused block leaves the
    // caller's message as it was.
    m.kind = 3;
    m.caption = "kept";
    EXPECT_FALSE(channelnotes::Message(messageNotify(kStreamSender, 3, FOURCC("Huh?"), 0, "x"), m));
    EXPECT_FALSE(channelnotes::Message(streamtest::timeRangeBlock(T0, T0 + 1000), m));
    EXPECT_FALSE(channelnotes::Message(streamtest::tagBlock(mk::kTagFinish, T0), m));
    // A bare sub-kind without the record behind it.
    const TNotifyBase bare{mk::kNotifyMessage};
    // The sub-kind says message, but the block ends after the base. Trusting the sub-kind alone
    // would mean reading fields that are not there.
    EXPECT_FALSE(channelnotes::Message(cNotifyBlock<TNotifyBase>(&bare), m));
    EXPECT_EQ(m.kind, 3);
    EXPECT_EQ(m.caption, "kept");
}

// ---- events

cMemBlock eventList(const QList<TEventItem>& items)
{
    TEventList list;
    list.items = items;
    return cNotifyBlock<TEventList>(&list);
}

// Takes the bytes as they are, without any check, so a test can wrap a damaged array as easily as
// a packed one.
cMemBlock eventList2(const QByteArray& bytes)
{
    TEventList2 list;
    list.bytes = bytes;
    return cNotifyBlock<TEventList2>(&list);
}

TEST(Events, ArchiveListBecomesListedEventsOfTheirChannels)
{
    // The third text is given with its full length of 15 bytes, so the NUL and "junk" do reach the
    // reader; the result must stop at the NUL. The fourth is UTF-8 outside ASCII, which would come
    // out garbled if read as Latin-1.
    const QList<TEventItem> items = {{T0 + 500, 3, "Door open"},
                                     {T0 + 1500, 254, "Sensor 2"},
                                     {T0 + 2500, 255, QByteArray("Power lost\0junk", 15)},
                                     {T0 + 3500, 3, QByteArray("\xd0\x94\xd0\xb2\xd0\xb5\xd1\x80\xd1\x8c")}};
    VRCEventList events;
    ASSERT_TRUE(channelnotes::Events(eventList(items), events));
    ASSERT_EQ(events.size(), 4);
    const struct
    {
        int channel;
        QString text;
        uint64_t time;
    } expected[] = {{3, "Door open", T0 + 500},
                    {254, "Sensor 2", T0 + 1500},
                    {255, "Power lost", T0 + 2500},
                    {3, QString::fromUtf8("\xd0\x94\xd0\xb2\xd0\xb5\xd1\x80\xd1\x8c"), T0 + 3500}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].first, channelnotes::kEventListed);
        EXPECT_EQ(events[i].second.channel, expected[i].channel);
        EXPECT_EQ(events[i].second.text, expected[i].text);
        EXPECT_EQ(events[i].second.time, utc(expected[i].time));
        EXPECT_EQ(events[i].second.time.timeSpec(), Qt::UTC);
    }
}

TEST(Events, NetworkTableAsTheStreamLeavesIt)
{
    // The items carry 0 as their channel, so the numbers checked below can come only from the
    // group each item stands in.
    QByteArray bytes = packEventList2({{1, {{T0, 0, "Motion"}}},
                                       {4, {{T0 + 1000, 0, "Alarm in"}, {T0 + 2000, 0, "Alarm out"}}},
                                       {7, {{T0 + 3000, 0, "Tamper"}}}});
    // Both forms: the recorder's whole table, and the one a channel's stream brick passes on.
    VRCEventList all;
    ASSERT_TRUE(channelnotes::Events(eventList2(bytes), all));
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].second.channel, 1);
    EXPECT_EQ(all[3].second.text, "Tamper");

    // Changes the array in place, so the whole table has to be read before this. Of the four
    // events only the two of channel 4 are left.
    ASSERT_TRUE(eventList2KeepChannel(bytes, 4));
    VRCEventList mine;
    ASSERT_TRUE(channelnotes::Events(eventList2(bytes), mine));
    ASSERT_EQ(mine.size(), 2);
    for (const auto& pair : mine) {
        EXPECT_EQ(pair.first, channelnotes::kEventListed);
        EXPECT_EQ(pair.second.channel, 4);
    }
    EXPECT_EQ(mine[0].second.text, "Alarm in");
    EXPECT_EQ(mine[0].second.time, utc(T0 + 1000));
    EXPECT_EQ(mine[1].second.text, "Alarm out");
    EXPECT_EQ(mine[1].second.time, utc(T0 + 2000));
}

// Least significant byte first: 0x12345678 is stored as 78 56 34 12. There is no bounds check, so
// all four bytes from the given position must already exist.
void putU32(QByteArray& bytes, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (8 * i));
}

struct TBadListCase
{
    const char* name;
    cMemBlock block;
};

TEST(EventsRefused, TruncatedOversizedAndForeignLists)
{
    const QByteArray good = packEventList2({{2, {{T0, 0, "Motion"}, {T0 + 1000, 0, "Alarm"}}}});
    QByteArray farOffset = good;
    // Bytes 4 to 7 hold the offset of the table's first entry. It now points 100 bytes beyond the
    // end, while the rest of the array stays intact.
    putU32(farOffset, 4, uint32_t(good.size() + 100));
    QByteArray noTerminator = good;
    noTerminator.chop(9); // the channel's closing time and empty text
    // One entry of the table takes eight bytes, so this keeps the first entry and loses the one
    // that ends the table.
    QByteArray noTableEnd = good.left(8);

    QList<TEvent2Channel> many(1);
    many[0].channel = 2;
    QList<TEventItem> tooMany;
    // The <= is deliberate: it makes one event more than the limit, in the network form and in the
    // archive form alike.
    for (qsizetype i = 0; i <= channelnotes::kMaxEvents; ++i) {
        many[0].events.append({T0 + uint64_t(i), 0, "e"});
        tooMany.append({T0 + uint64_t(i), 2, "e"});
    }
    QByteArray huge = good;
    // The start is still a well-formed list, so the size alone is the reason to refuse it.
    huge.append(QByteArray(channelnotes::kMaxEventBytes, '\0'));
    const TStreamCfgHead notEvents;

    // The first case cuts 12 bytes: nine for the closing time and empty text, then the last NUL
    // with the "r" and "m" before it, leaving "Ala" without an end. The others each break one
    // rule: an end mark, an offset, a limit, a list with no events, or the block's type.
    const TBadListCase cases[] = {
        {"text cut short", eventList2(good.left(good.size() - 12))},
        {"run without its end", eventList2(noTerminator)},
        {"offset past the end", eventList2(farOffset)},
        {"table without its end", eventList2(noTableEnd)},
        {"empty table", eventList2(QByteArray(8, '\0'))},
        {"empty array", eventList2({})},
        {"too many network events", eventList2(packEventList2(many))},
        {"array too large", eventList2(huge)},
        {"too many archive events", eventList(tooMany)},
        {"empty archive list", eventList({})},
        {"not an event list", cNotifyBlock<TStreamCfgHead>(&notEvents)},
        {"a message", messageNotify(kStreamSender, 3, mk::kMsgWarning, 0)},
    };
    for (const TBadListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One entry is put in beforehand, so a refusal that cleared the list or appended to it
        // would be noticed.
        VRCEventList events = {qMakePair(7, VRCEvent{})};
        EXPECT_FALSE(channelnotes::Events(c.block, events));
        EXPECT_EQ(events.size(), 1); // untouched
    }
    // The undamaged list is accepted, which shows that the refusals above come from the damage and
    // not from the way the list was built.
    VRCEventList events;
    EXPECT_TRUE(channelnotes::Events(eventList2(good), events));
    EXPECT_EQ(events.size(), 2);
}

// Some cuts fall after the first channel's run, when two events are already complete. Even then
// nothing may be taken, for a partial list would look like a full one.
TEST(EventsRefused, EveryCutOfANetworkListIsRefusedWhole)
{
    const QByteArray good =
        packEventList2({{2, {{T0, 0, "Motion"}, {T0 + 1000, 0, "Alarm"}}}, {5, {{T0 + 2000, 0, "Door"}}}});
    for (qsizetype n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        VRCEventList events;
        EXPECT_FALSE(channelnotes::Events(eventList2(good.left(n)), events));
    }
    VRCEventList events;
    ASSERT_TRUE(channelnotes::Events(eventList2(good), events));
    EXPECT_EQ(events.size(), 3);
}

TEST(EventsRefused, ScrambledNetworkListsAreReadWithinTheirBytes)
{
    // Tables pointing anywhere: the sanitizers see any read beyond the array.
    uint32_t seed = 12345;
    // A linear congruential generator that relies on unsigned wrap-around. The low bits of such a
    // generator repeat after short periods, so the lowest eight are dropped.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const QByteArray good = packEventList2({{2, {{T0, 0, "Motion"}}}, {5, {{T0 + 2000, 0, "Door"}}}});
    // Each round starts from the good list and overwrites one to four bytes. Either answer is
    // allowed, since some changes leave the list readable; what is checked is that accepted events
    // keep a channel from 0 to 255.
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = good;
        for (int flips = 1 + int(next() % 4); flips > 0; --flips)
            bytes[qsizetype(next() % uint32_t(bytes.size()))] = char(next());
        VRCEventList events;
        if (channelnotes::Events(eventList2(bytes), events))
            for (const auto& pair : events)
                EXPECT_TRUE(pair.second.channel >= 0 && pair.second.channel <= 255);
    }
}

// Unlike a broken structure, a bad item costs only itself: channel 300 is above 255 and the
// largest time is beyond the calendar limit, yet the third item survives. When nothing survives,
// the answer is false, as for an empty list.
TEST(Events, DamagedItemsAreLeftOutOfAList)
{
    const QList<TEventItem> items = {{T0, 300, "no such channel"},
                                     {std::numeric_limits<uint64_t>::max(), 3, "past year 9999"},
                                     {T0 + 10, 3, "kept"}};
    VRCEventList events;
    ASSERT_TRUE(channelnotes::Events(eventList(items), events));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].second.text, "kept");

    VRCEventList none;
    EXPECT_FALSE(channelnotes::Events(eventList({items[0], items[1]}), none));
}

// Covers the step from one position to the next. The end reached counts and the start does not, in
// both directions, so two steps that meet at an event show it once. Going back from 3000 to 1000
// gives 1000 and 2000, still in the list's order. The events go in as listed and come out marked
// as on screen.
TEST(Events, ThePositionPassingAnEventPutsItOnScreen)
{
    VRCEventList listed;
    for (uint64_t t : {T0 + 1000, T0 + 2000, T0 + 3000})
        listed.append(qMakePair(channelnotes::kEventListed, VRCEvent{3, QString::number(t - T0), utc(t)}));
    const struct
    {
        uint64_t from;
        uint64_t to;
        QStringList shown;
    } cases[] = {
        {T0, T0 + 999, {}},
        {T0, T0 + 1000, {"1000"}},             // the end reached counts
        {T0 + 1000, T0 + 2500, {"2000"}},      // the start does not: it was shown before
        {T0, T0 + 5000, {"1000", "2000", "3000"}},
        {T0 + 3000, T0 + 1000, {"1000", "2000"}}, // backward
        {T0 + 2000, T0 + 2000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.from - T0).arg(c.to - T0).toStdString());
        const VRCEventList passed = channelnotes::EventsPassed(listed, utc(c.from), utc(c.to));
        QStringList shown;
        for (const auto& pair : passed) {
            EXPECT_EQ(pair.first, channelnotes::kEventOnScreen);
            shown.append(pair.second.text);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// ---- information

cMemBlock videoConfig(const TVideoStreamCfg& cfg)
{
    return cNotifyBlock<TVideoStreamCfg>(&cfg);
}

// A complete camera that other tests alter. The rate is 75 frames in a chunk of 3000, or 0.025.
// The mask text has 16 bits while the grid has 22 * 18 = 396 cells, and UpdateInfo passes both on
// without comparing them.
TVideoStreamCfg cameraConfig()
{
    TVideoStreamCfg cfg;
    cfg.cfgClass = mk::kVideoCfg;
    cfg.outputFormat = mk::kFormatH264;
    cfg.outputKind = mk::kCodedVideo;
    cfg.chunkDuration = 3000;
    cfg.width = 704;
    cfg.height = 576;
    cfg.frameRate = 75.0f / 3000.0f;
    cfg.encoding = "utf8";
    cfg.archiveName = "Gate";
    cfg.channelName = "Entrance";
    cfg.timeZone = "UTC+3";
    cfg.maskColumns = 22;
    cfg.maskRows = 18;
    cfg.motionMask = "ff00";
    return cfg;
}

TEST(Info, StreamConfigurationGivesRateCaptionsZoneAndMask)
{
    ChannelInfo info;
    ASSERT_TRUE(channelnotes::UpdateInfo(videoConfig(cameraConfig()), info));
    // The expected value is divided as float too. The decimal 0.025 as a double differs from it by
    // more than this comparison allows.
    EXPECT_DOUBLE_EQ(info.frameRate, double(75.0f / 3000.0f));
    EXPECT_EQ(info.caption1, "Gate");
    EXPECT_EQ(info.caption2, "Entrance");
    EXPECT_EQ(info.timeZone, "UTC+3");
    EXPECT_EQ(info.maskWidth, 22);
    EXPECT_EQ(info.maskHeight, 18);
    EXPECT_EQ(info.mask, "ff00");
    // What the configuration does not speak of stays as it was.
    EXPECT_EQ(info.counter, -1);
    EXPECT_EQ(info.bitRate, -1);
    EXPECT_FALSE(info.timeRange.first.isValid());
    // The same configuration again (every header repeats it) changes nothing.
    EXPECT_FALSE(channelnotes::UpdateInfo(videoConfig(cameraConfig()), info));
}

TEST(Info, StreamConfigurationCases)
{
    struct TCase
    {
        const char* name;
        // Each case starts from the good configuration, spoils one field and looks at what came of
        // it in a fresh record. Plain function pointers suffice because the lambdas capture
        // nothing.
        void (*change)(TVideoStreamCfg&);
        void (*check)(const ChannelInfo&);
    };
    const TCase cases[] = {
        {"no rate is unknown", [](TVideoStreamCfg& c) { c.frameRate = std::nanf(""); },
         [](const ChannelInfo& i) { EXPECT_EQ(i.frameRate, -1.0); }},
        {"absurd rate is unknown", [](TVideoStreamCfg& c) { c.frameRate = 1e9f; },
         [](const ChannelInfo& i) { EXPECT_EQ(i.frameRate, -1.0); }},
        {"texts end at their NUL", [](TVideoStreamCfg& c) { c.timeZone = QByteArray("UTC-3:30\0x", 10); },
         [](const ChannelInfo& i) { EXPECT_EQ(i.timeZone, "UTC-3:30"); }},
        {"UTF-8 names",
         [](TVideoStreamCfg& c) { c.channelName = "\xd0\x92\xd1\x85\xd0\xbe\xd0\xb4"; },
         [](const ChannelInfo& i) { EXPECT_EQ(i.caption2, QString::fromUtf8("\xd0\x92\xd1\x85\xd0\xbe\xd0\xb4")); }},
        {"oversized mask grid is none", [](TVideoStreamCfg& c) { c.maskColumns = 1u << 20; },
         [](const ChannelInfo& i) {
             EXPECT_EQ(i.maskWidth, -1);
             EXPECT_TRUE(i.mask.isEmpty());
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVideoStreamCfg cfg = cameraConfig();
        c.change(cfg);
        ChannelInfo info;
        channelnotes::UpdateInfo(videoConfig(cfg), info);
        c.check(info);
    }
}

// Fields left out are treated in two ways. Empty texts keep what is known, so the zone and
// "Entrance" remain, while the rate and the mask fall back to unknown, because they describe a
// picture that no longer comes.
TEST(Info, CameraOffBySetupKeepsTheSourceZoneAndDropsTheMask)
{
    ChannelInfo info;
    channelnotes::UpdateInfo(videoConfig(cameraConfig()), info);
    // What the stream sends for a channel the header lists with no type.
    TVideoStreamCfg off;
    off.cfgClass = mk::kVideoCfg;
    off.chunkDuration = 3000;
    off.archiveName = "Gate";
    ASSERT_TRUE(channelnotes::UpdateInfo(videoConfig(off), info));
    EXPECT_EQ(info.timeZone, "UTC+3");
    EXPECT_EQ(info.caption1, "Gate");
    EXPECT_EQ(info.caption2, "Entrance");
    EXPECT_EQ(info.frameRate, -1.0);
    EXPECT_EQ(info.maskWidth, -1);
    EXPECT_EQ(info.maskHeight, -1);
    EXPECT_TRUE(info.mask.isEmpty());
}

TEST(Info, OtherStreamConfigurationsAreNotTheCamera)
{
    TSoundStreamCfg sound;
    sound.cfgClass = mk::kSoundCfg;
    sound.sampleRate = 8000;
    TBinaryStreamCfg binary;
    binary.cfgClass = mk::kTextCfg;
    ChannelInfo info;
    EXPECT_FALSE(channelnotes::UpdateInfo(cNotifyBlock<TSoundStreamCfg>(&sound), info));
    EXPECT_FALSE(channelnotes::UpdateInfo(cNotifyBlock<TBinaryStreamCfg>(&binary), info));
    // A head that claims a camera without the record behind it.
    TStreamCfgHead head;
    // The class alone is no proof of the record: this block holds only the head, so a reader that
    // went by the class would run past its end.
    head.cfgClass = mk::kVideoCfg;
    EXPECT_FALSE(channelnotes::UpdateInfo(cNotifyBlock<TStreamCfgHead>(&head), info));
    EXPECT_EQ(info.frameRate, -1.0);
}

// Start and end may be equal, but the end may not come first, and both must fit the calendar
// limit. A refused range leaves the record's dates invalid, and a range given a second time
// reports no change.
TEST(Info, TimeRange)
{
    const struct
    {
        const char* name;
        uint64_t start;
        uint64_t end;
        bool taken;
    } cases[] = {
        {"a recording", T0, T0 + 60'000, true},
        {"a single moment", T0, T0, true},
        {"no source yet", 0, 0, false},
        {"end before start", T0 + 1, T0, false},
        {"past year 9999", T0, std::numeric_limits<uint64_t>::max(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelInfo info;
        EXPECT_EQ(channelnotes::UpdateInfo(streamtest::timeRangeBlock(c.start, c.end), info), c.taken);
        if (!c.taken) {
            EXPECT_FALSE(info.timeRange.first.isValid());
            continue;
        }
        EXPECT_EQ(info.timeRange.first, utc(c.start));
        EXPECT_EQ(info.timeRange.second, utc(c.end));
        EXPECT_EQ(info.timeRange.second.timeSpec(), Qt::UTC);
        EXPECT_FALSE(channelnotes::UpdateInfo(streamtest::timeRangeBlock(c.start, c.end), info));
    }
}

// The order of arrival matters here. The address fills the first caption while nothing better is
// known, the archive's name replaces it, and the same address arriving later must not push the
// name out again.
TEST(Info, RecorderAddressNamesTheSourceUntilTheArchiveDoes)
{
    TSourceCfg address;
    address.address = "10.0.0.7:5000";
    ChannelInfo info;
    ASSERT_TRUE(channelnotes::UpdateInfo(cNotifyBlock<TSourceCfg>(&address), info));
    EXPECT_EQ(info.caption1, "10.0.0.7:5000");
    ASSERT_TRUE(channelnotes::UpdateInfo(videoConfig(cameraConfig()), info));
    EXPECT_EQ(info.caption1, "Gate");
    EXPECT_FALSE(channelnotes::UpdateInfo(cNotifyBlock<TSourceCfg>(&address), info));
    EXPECT_EQ(info.caption1, "Gate");
}

// Only the finish tag of a video stream counts, under either block kind. A rate of 0 is a real
// value, distinct from -1 for unknown, so it reports a change. The field is an int, so
// 4,294,967,295 is held at 2,147,483,647 rather than turning negative.
TEST(Info, BitRateFromTheVideoStreamsFinishTag)
{
    const struct
    {
        const char* name;
        uint32_t kind;
        uint32_t subKind;
        uint32_t streamKind;
        uint32_t rate;
        int bitRate;
    } cases[] = {
        {"video finish", mk::kStreamTag, mk::kTagFinish, kStreamKindVideo, 3145728, 3145728},
        {"as the decoder gets it", mk::kDecoderTag, mk::kTagFinish, kStreamKindVideo, 800, 800},
        {"empty chunk", mk::kStreamTag, mk::kTagFinish, kStreamKindVideo, 0, 0},
        {"beyond int", mk::kStreamTag, mk::kTagFinish, kStreamKindVideo, 0xFFFFFFFFu,
         std::numeric_limits<int>::max()},
        {"start tag", mk::kStreamTag, mk::kTagStart, kStreamKindVideo, 500, -1},
        {"sound finish", mk::kStreamTag, mk::kTagFinish, kStreamKindSound, 500, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStreamTag tag;
        tag.time = T0;
        tag.subKind = c.subKind;
        tag.streamKind = c.streamKind;
        tag.rate = c.rate;
        ChannelInfo info;
        // The expected answer follows from the expected rate: a record that stays at -1 was not
        // changed.
        EXPECT_EQ(channelnotes::UpdateInfo(cStreamTagBlock(&tag, 0, c.kind), info), c.bitRate != -1);
        EXPECT_EQ(info.bitRate, c.bitRate);
    }
}

TEST(Info, PixelAspectOfTheDecodedPicture)
{
    const struct
    {
        uint32_t mode, num, den;
        double horizontal;
    } cases[] = {
        {15, 64, 45, 64.0 / 45.0}, {15, 12, 11, 12.0 / 11.0}, {1, 1, 1, 1.0},
        {15, 0, 1, 1.0},           {15, 1000, 1, 1.0},       {15, 1, 1000, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2:%3").arg(c.mode).arg(c.num).arg(c.den).toStdString());
        TVideoData picture;
        picture.time = T0;
        picture.width = 704;
        picture.height = 576;
        picture.bytesPerPixel = 4;
        picture.aspectMode = c.mode;
        picture.aspectNum = c.num;
        picture.aspectDen = c.den;
        ChannelInfo info;
        // Not the default, so that a bad ratio has to reset the scale to 1.0 rather than leave the
        // earlier stream's value in place.
        info.horizontalScale = 3.0; // from an earlier stream
        channelnotes::UpdateInfo(cVideoPictureBlock(&picture), info);
        EXPECT_DOUBLE_EQ(info.horizontalScale, c.horizontal);
        EXPECT_DOUBLE_EQ(info.verticalScale, 1.0);
    }
}

// The number is read from the caption, "37%" giving 37. A caption without a number reports no
// change and keeps the last progress. Only a clearing message from the reader brings it back to 0;
// the one from the stream carries another sender and another level.
TEST(Info, IndexingProgressFromTheReader)
{
    const uint32_t reader = FOURCC("Read");
    ChannelInfo info;
    ASSERT_TRUE(channelnotes::UpdateInfo(
        messageNotify(reader, kReaderLevel, mk::kMsgWarning, mk::kMsgIndexing, "37%", "a.vrc3"), info));
    EXPECT_EQ(info.progress, 37);
    EXPECT_FALSE(channelnotes::UpdateInfo(
        messageNotify(reader, kReaderLevel, mk::kMsgWarning, mk::kMsgIndexing, "x", "a.vrc3"), info));
    EXPECT_EQ(info.progress, 37);
    // A stream's clearing is not the reader's end of indexing.
    EXPECT_FALSE(channelnotes::UpdateInfo(messageNotify(kStreamSender, kStreamLevel, mk::kMsgClear, mk::kMsgClear),
                                          info));
    ASSERT_TRUE(channelnotes::UpdateInfo(messageNotify(reader, kReaderLevel, mk::kMsgClear, 0), info));
    EXPECT_EQ(info.progress, 0);
}

// These blocks arrive on the same path as the others, so each must be passed over quietly,
// including a default-made block and an event list, which is the business of Events.
TEST(Info, OtherBlocksChangeNothing)
{
    ChannelInfo info;
    const TReadyNotification ready;
    EXPECT_FALSE(channelnotes::UpdateInfo(cNotifyBlock<TReadyNotification>(&ready), info));
    EXPECT_FALSE(channelnotes::UpdateInfo(cMemBlock(), info));
    EXPECT_FALSE(channelnotes::UpdateInfo(eventList({{T0, 3, "Door"}}), info));
    EXPECT_EQ(info.frameRate, -1.0);
    EXPECT_TRUE(info.caption1.isEmpty());
}

// ---- what the real video stream brick sends

using VideoStreamNotes = streamtest::StreamFixture<CVRC3StreamVideo>;

// Joins the two halves: the blocks come from the real stream brick rather than being built by
// hand, which would show if the brick and the reader ceased to agree on the record's layout.
TEST_F(VideoStreamNotes, HeaderTextsAndChunkRateReachTheChannels)
{
    vrc3::TVrc3Header h = testarchive::standardHeader();
    h.name = "Gate";
    h.descriptors[0].name = "Entrance";
    // No grid size is given here, yet 22 by 18 is expected below, which matches 704 by 576 divided
    // into squares of 32 pixels.
    h.descriptors[0].options = "-width=704 -height=576 -motion_mask=ff00 ";
    h.texts[1].text = "UTC+3"; // entry 2, the zone rule
    Make(0);
    Request(T0);
    Header(h);
    Chunk(T0, {streamtest::recordBlock(mk::kVRC3Video, 0, testarchive::filled(300, 1), 3, 40)});

    ChannelInfo info;
    QList<VRCMessage> messages;
    // Every block is offered to both functions, each of which takes what concerns it and refuses
    // the rest. The message is made anew for each block, so nothing carries over from one to the
    // next.
    for (const cMemBlock& block : Down()) {
        channelnotes::UpdateInfo(block, info);
        if (VRCMessage m; channelnotes::Message(block, m))
            messages.append(m);
    }
    EXPECT_EQ(info.caption1, "Gate");
    EXPECT_EQ(info.caption2, "Entrance");
    EXPECT_EQ(info.timeZone, "UTC+3");
    // The 75 frames are shared by two cameras, which leaves 37.5 for each over the 3000 of the
    // chunk.
    EXPECT_DOUBLE_EQ(info.frameRate * 3000.0, double(37.5f / 3000.0f) * 3000.0); // two cameras
    EXPECT_EQ(info.maskWidth, 22);
    EXPECT_EQ(info.maskHeight, 18);
    EXPECT_EQ(info.mask, "ff00");
    // The record's 300 bytes are 2400 bits, and divided by 3 they give 800.
    EXPECT_EQ(info.bitRate, 300 * 8 / 3);

    // Waiting for the header, then cleared by it: the same slot both times.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].kind, 2);
    EXPECT_EQ(messages[0].level, kStreamLevel);
    EXPECT_EQ(messages[0].caption, "No Header");
    EXPECT_EQ(messages[1].kind, VRCMessage::Withdraw);
    EXPECT_EQ(messages[1].level, kStreamLevel);
}

} // namespace

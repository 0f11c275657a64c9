// The archive source's own rules, with its reader replaced by a probe: the time range from the
// archive list (valid when the end is not before the start, never with end 0, after 2038 too),
// plays held until every stream passed the same one and the range is known, the warnings, the
// stream kinds by channel number, and the login relay.
#include "tests/bricks/sources/chainrun.h"

#include "devicelogin/loginstore.h"
#include "bricks/sources/base/sourcebrick.h"
#include "bricks/sources/file/filesource.h"
#include "tests/support/testenv.h"

#include "platform/gantry/debuglog.h"
#include "bricks/messages/catalogue/blocks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include <cstring>

namespace {


cMemBlock archives(const std::vector<std::pair<uint64_t, uint64_t>>& entries)
{
    const uint32_t n = uint32_t(entries.size());
    cArchivesInfoCmd block(nullptr, uint32_t(sizeof(TArchivesInfo) + TArchiveEntry::kSize * n));
    auto* payload = static_cast<uint8_t*>(block.GetData());
    reinterpret_cast<TArchivesInfo*>(payload)->count = n;
    for (uint32_t i = 0; i < n; ++i) {
        TArchiveEntry row;
        row.start = entries[i].first;
        row.end = entries[i].second;
        row.number = i;
        std::memcpy(payload + sizeof(TArchivesInfo) + TArchiveEntry::kSize * i, &row, sizeof row);
    }
    return block;
}

cMemBlock play(uint64_t time, TPlaySpeed speed = 1, uint8_t direction = kPlayForward)
{
    return playCmd(time, direction, speed);
}

class FileSource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty folder: the real reader finds no archive and sends no list, so every list
        // here is the test's own.
        const QString empty = ovtest::tempDir() + QStringLiteral("/empty");
        QDir().mkpath(empty);
        ASSERT_TRUE(mController.Open(cTestController::FileConfig(empty)));
        mController.Flush();
        mSource = static_cast<CVRC3FileSource*>(mController.Source());
        mController.OnBrickThread([this] {
            TBrickConfig c;
            c.queue = mSource->GetReceiver();
            mReader = new CProbeBrick;
            mReader->Create(c);
            c.brickClass = FOURCC("Read");
            mDown = new CProbeBrick;
            mDown->Create(c);
            mDown->ConnectAfter(mSource);
            // The probe is filed as the reader: what the source sends its reader comes here.
            mFiled = new CProbeBrick;
            mFiled->Create(c);
            mSource->AddBrick(mFiled);
        });
    }
    void TearDown() override
    {
        mController.Close();
        for (CBrick* b : {mReader, mDown, mFiled})
            destroyBrick(b);
    }

    void toSource(const cMemBlock& block)
    {
        mSource->enqueueControl(block);
        mController.Flush();
    }
    std::vector<cMemBlock> sentToReader(uint32_t kind, size_t want = 0) const
    {
        return sourcetest::blocksOf(*mFiled, kind, want);
    }
    // The notifications of a sub-kind sent downstream, once `want` of them have come (or after a
    // short wait when none are expected).
    std::vector<cMemBlock> notified(uint32_t subKind, size_t want) const
    {
        const auto matching = [subKind](const CProbeBrick& p) {
            std::vector<cMemBlock> out;
            for (const auto& a : p.Arrivals())
                if (notifySubKind(a.block) == subKind)
                    out.push_back(a.block);
            return out;
        };
        mDown->WaitUntil([&](const CProbeBrick& p) { return want > 0 && matching(p).size() >= want; },
                         want > 0 ? 10000 : 50);
        return matching(*mDown);
    }
    std::vector<TNotifyMessage> notices(size_t want = 0) const
    {
        std::vector<TNotifyMessage> out;
        for (const cMemBlock& b : notified(mk::kNotifyMessage, want))
            out.push_back(*payloadOf<TNotifyMessage>(b));
        return out;
    }
    size_t timeRanges(size_t want = 0) const { return notified(mk::kTimeRange, want).size(); }
    void addStreams(std::initializer_list<uint32_t> channels)
    {
        for (uint32_t ch : channels)
            ASSERT_NE(mController.AddChannel(ch), nullptr);
    }

    cTestController mController;
    CVRC3FileSource* mSource = nullptr;
    CProbeBrick* mReader = nullptr;
    CProbeBrick* mDown = nullptr;
    CProbeBrick* mFiled = nullptr;
};

struct TRangeCase
{
    const char* name;
    std::vector<std::pair<uint64_t, uint64_t>> entries;
    bool valid;
    uint64_t start;
    uint64_t end;
};

class TimeRange : public FileSource, public ::testing::WithParamInterface<TRangeCase>
{
};

TEST_P(TimeRange, FromTheArchiveList)
{
    const TRangeCase& c = GetParam();
    toSource(archives(c.entries));
    EXPECT_EQ(mSource->TimeRangeValid(), c.valid);
    uint64_t start = 0, end = 0;
    mController.GetTimeRange(start, end);
    if (c.valid) {
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
    // A time-range request is answered when the range is valid, else warned about.
    TGetTimeRange get;
    toSource(cGetTimeRangeCmd(&get));
    EXPECT_EQ(timeRanges(c.valid ? 1 : 0), c.valid ? 1u : 0u);
    const auto n = notices(c.valid ? 0 : 1);
    if (c.valid) {
        EXPECT_TRUE(n.empty());
    } else {
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].code, mk::kMsgWaitTimeRange);
        EXPECT_EQ(n[0].title, "Wait time range");
        EXPECT_EQ(n[0].level, 5);
    }
}

constexpr uint64_t T = 1700000000000;
constexpr uint64_t After2038 = 2200000000000; // 2039-09: seconds past 2^31

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeRange,
    ::testing::Values(
        TRangeCase{"EndEqualsStart", {{T, T}}, true, T, T}, TRangeCase{"EndZero", {{0, 0}}, false, 0, 0},
        TRangeCase{"EndBeforeStart", {{T + 5000, T}}, false, 0, 0}, TRangeCase{"NoEntries", {}, false, 0, 0},
        TRangeCase{"SeveralEntries", {{T + 9000, T + 12000}, {T, T + 3000}}, true, T, T + 12000},
        TRangeCase{"After2038", {{After2038, After2038 + 9000}}, true, After2038, After2038 + 9000},
        TRangeCase{"NegativeEntrySkipped", {{~uint64_t(0) - 5000, T}, {T, T + 3000}}, true, T, T + 3000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSource, ThreeStreamsSendOnePlayOnceEachHasPassedIt)
{
    addStreams({0, 16, 128});
    toSource(archives({{T, T + 9000}}));
    const cMemBlock same = play(T + 3000);
    toSource(same);
    toSource(same);
    EXPECT_TRUE(sentToReader(mk::kVRC3Play).empty());
    toSource(play(T + 3000, 4)); // another speed counts on its own
    EXPECT_TRUE(sentToReader(mk::kVRC3Play).empty());
    toSource(same);
    const auto plays = sentToReader(mk::kVRC3Play, 1);
    ASSERT_EQ(plays.size(), 1u);
    const auto* p = payloadOf<TVRC3Play>(plays[0]);
    EXPECT_EQ(p->time, T + 3000);
    EXPECT_EQ(p->speed, 1);
    EXPECT_EQ(p->direction, kPlayForward);
    EXPECT_EQ(p->position, kNoChunk);
}

TEST_F(FileSource, PlayBeforeTheListWaitsForItWithOneWarning)
{
    addStreams({0, 16});
    toSource(play(T));
    toSource(play(T));
    EXPECT_TRUE(sentToReader(mk::kVRC3Play).empty());
    auto n = notices(1);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].code, mk::kMsgNoTimeRange);
    EXPECT_EQ(n[0].title, "Time range is not assigned.");
    toSource(archives({{T, T + 9000}}));
    EXPECT_EQ(sentToReader(mk::kVRC3Play, 1).size(), 1u);

    // The first chunk request after a warning clears it, and goes to the reader as "CRq3".
    toSource(requestChunk(T, TCmdRequestChunk::kContaining));
    toSource(requestChunk(T, TCmdRequestChunk::kContaining));
    n = notices(2);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[1].msgClass, mk::kMsgClear);
    EXPECT_EQ(sentToReader(mk::kVRC3ChunkRequest, 2).size(), 2u);
}

TEST_F(FileSource, ACompletedPlayRemovesOnlyItselfAndNeverCompletingPlaysAreCapped)
{
    addStreams({0, 16});
    toSource(archives({{T, T + 9000}}));
    toSource(play(T)); // one stream passed it so far
    toSource(play(T + 1000));
    toSource(play(T + 1000));
    EXPECT_EQ(sentToReader(mk::kVRC3Play, 1).size(), 1u);
    EXPECT_EQ(mSource->PendingPlays(), 1u);
    // The earlier play is still counted: the second stream's copy completes it.
    toSource(play(T));
    const auto plays = sentToReader(mk::kVRC3Play, 2);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(payloadOf<TVRC3Play>(plays[1])->time, T);
    EXPECT_EQ(mSource->PendingPlays(), 0u);
    // Plays that one stream alone passes never complete; the list keeps only the latest of them.
    for (uint64_t k = 0; k < 100; ++k)
        toSource(play(T + k));
    EXPECT_LE(mSource->PendingPlays(), CVRC3FileSource::kMaxPendingPlays);
}

struct TKindCase
{
    uint32_t channel;
    uint32_t outKind;
    bool logged; // "unknown channel ... treated as text"
};

TEST_F(FileSource, ChannelNumbersGiveTheirStreamKinds)
{
    const TKindCase cases[] = {
        {0, mk::kCodedVideo, false},    {15, mk::kCodedVideo, false},   {17, mk::kCodedSound, false},
        {128, mk::kEncodedText, false}, {145, mk::kEncodedText, false}, {146, mk::kEncodedText, true},
        {249, mk::kEncodedText, true},  {250, mk::kEncodedText, false}, {251, mk::kEncodedText, false},
        {252, mk::kRawBinary, false},   {256, mk::kEncodedText, true}};
    for (const TKindCase& c : cases) {
        cDebugLog::ClearCapture();
        const auto* channel = mController.AddChannel(c.channel);
        ASSERT_NE(channel, nullptr) << c.channel;
        EXPECT_EQ(channel->stream->GetConfig().outKind, c.outKind) << c.channel;
        EXPECT_EQ(channel->stream->GetSignature(), FOURCC("Strm"));
        const QString line =
            QStringLiteral("CVRC3FileSource::CreateStream: unknown channel %1 treated as text")
                .arg(c.channel);
        EXPECT_EQ(cDebugLog::Captured().contains(line), c.logged) << c.channel;
    }
    // Every stream announced its channel to the reader.
    const auto ons = sentToReader(mk::kChannelOn, std::size(cases));
    ASSERT_EQ(ons.size(), std::size(cases));
    EXPECT_EQ(payloadOf<TChannelOn>(ons.back())->channel, 256u);
}

TEST_F(FileSource, LoginRequestsAreAnsweredOrAskedOfTheUser)
{
    TKarn3AuthorizationRequest request;
    request.login.url = QStringLiteral("127.0.0.2:5049");
    request.login.login = QStringLiteral("admin");
    request.login.passwordDigest = QString(32, QLatin1Char('a'));
    request.login.remember = 1;
    toSource(cLoginRequestCmd(&request));
    auto answers = sentToReader(mk::kAuthorizationRespond, 1);
    ASSERT_EQ(answers.size(), 1u);
    const auto* a = payloadOf<TKarn3AuthorizationRespond>(answers[0]);
    EXPECT_EQ(a->ask, 0);
    EXPECT_EQ(a->login.login, "admin");
    EXPECT_EQ(a->login.passwordDigest, request.login.passwordDigest);
    EXPECT_EQ(mController.UIRequests(), 0);

    // Another device's update stores nothing; the last login's device is remembered. The plug-in
    // keeps its own list, so the settings file is read back here.
    const auto stored = [&](const QString& url) {
        ForgetDeviceLogins();
        LoadDeviceLogins();
        TDeviceLogin found;
        found.url = url;
        found.level = request.login.level;
        return FindDeviceLoginByUrl(found) == 1 && found.login == request.login.login;
    };
    TKarn3AuthorizationUpdate other{QStringLiteral("127.0.0.3:5049")};
    toSource(cLoginUpdateCmd(&other));
    EXPECT_FALSE(stored(QStringLiteral("127.0.0.3:5049")));
    EXPECT_FALSE(stored(request.login.url));
    TKarn3AuthorizationUpdate same{request.login.url};
    toSource(cLoginUpdateCmd(&same));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored(request.login.url); }, ovtest::kPatienceMs));

    // With the ask flag the user is asked: one "UIRq" and no answer until the item runs.
    request.ask = 1;
    mController.OnUIRequest([] {});
    toSource(cLoginRequestCmd(&request));
    EXPECT_TRUE(QTest::qWaitFor([&] { return mController.UIRequests() == 1; }, ovtest::kPatienceMs));
    EXPECT_EQ(sentToReader(mk::kAuthorizationRespond).size(), 1u);
}

// A reader's own request carries remember = 0. The recorder accepting it must not erase the login
// the user once asked to remember for that recorder; only the user's own answer in the dialog
// replaces or forgets it.
TEST_F(FileSource, AcceptedReaderLoginKeepsTheRememberedLogin)
{
    const QString url = QStringLiteral("127.0.0.2:6001");
    const auto remembered = [&]() -> QString {
        ForgetDeviceLogins();
        TDeviceLogin found;
        found.url = url;
        found.level = 1;
        return FindDeviceLoginByUrl(found) == 1 ? found.login : QString();
    };
    TDeviceLogin kept;
    kept.remember = 1;
    kept.url = url;
    kept.level = 1;
    kept.login = QStringLiteral("keeper");
    kept.passwordDigest = QString(32, QLatin1Char('b'));
    ForgetDeviceLogins();
    StoreDeviceLogin(kept);
    ASSERT_EQ(remembered(), QStringLiteral("keeper"));

    const TKarn3AuthorizationUpdate accepted{url};
    TKarn3AuthorizationRequest request; // as the network readers make it
    request.login.url = url;
    request.login.level = 1;
    request.login.login = QStringLiteral("admin");
    request.login.passwordDigest = QString(32, QLatin1Char('a'));
    ASSERT_EQ(request.login.remember, 0);
    toSource(cLoginRequestCmd(&request));
    ASSERT_EQ(sentToReader(mk::kAuthorizationRespond, 1).size(), 1u);
    toSource(cLoginUpdateCmd(&accepted));
    EXPECT_EQ(remembered(), QStringLiteral("keeper"));

    // The user's answers: a ticked box replaces the remembered login, an unticked one forgets it.
    struct TAnswerCase
    {
        int32_t remember;
        QString login;
        QString after;
    };
    const TAnswerCase answers[] = {{1, QStringLiteral("user"), QStringLiteral("user")},
                                   {0, QStringLiteral("passer"), QString()}};
    for (const TAnswerCase& c : answers) {
        TKarn3AuthorizationRespond answer;
        answer.ask = 1;
        answer.login = request.login;
        answer.login.login = c.login;
        answer.login.remember = c.remember;
        toSource(cLoginAnswerCmd(&answer));
        toSource(cLoginUpdateCmd(&accepted));
        EXPECT_EQ(remembered(), c.after) << c.remember;
    }
}

} // namespace

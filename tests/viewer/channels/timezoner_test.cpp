// Time-zone rules of a recorder: conversions against the C library's own reading of the same
// rule text, and the cases a reader of the rule must get right.
#include "viewer/channels/timezoner.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>

#include <cstdlib>
#include <ctime>

namespace {

qint64 utc(int y, int mo, int d, int h, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch();
}

// The transitions and year arithmetic, opened for the tests.
class OpenZoner : public CTimeZoner
{
public:
    using CTimeZoner::CTimeZoner;
    using CTimeZoner::_find_year;
    using CTimeZoner::_mwdh2time;
    using CTimeZoner::_str2mwdh;
    using CTimeZoner::_time2seconds;
};

// Sets TZ for the C library for a scope and puts back what was there.
class ScopedTz
{
public:
    explicit ScopedTz(const char* rule) : mHad(qEnvironmentVariableIsSet("TZ")), mOld(qgetenv("TZ"))
    {
        setenv("TZ", rule, 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (mHad)
            setenv("TZ", mOld.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool mHad;
    QByteArray mOld;
};

} // namespace

// Every hour of 1971 to 2037 agrees with localtime_r under the same TZ, except the hour before
// summer time ends: the recorder's rule gives the end hour in local standard time, the C library
// in summer time, so in that hour (of local standard time) the recorder still counts summer time.
TEST(TimeZoner, EveryHourAgreesWithTheCLibraryButTheEndHour)
{
    const char* rules[] = {
        "UTC-3UTC-4,M3.5.0/2,M10.5.0/2", // the default
        "UTC-5",
        "UTC-5:30",
        "UTC+5UTC+4,M3.2.0/2,M11.1.0/2", // second Sunday of March to first of November
        "UTC-1UTC-2,M3.5.0/1,M10.5.0/1",
        "UTC+3UTC+2,M3.1.6/4,M10.4.3/0", // a Saturday and a Wednesday
        "",
    };
    const qint64 first = utc(1971, 1, 1, 0);
    const qint64 last = utc(2037, 12, 31, 23);
    for (const char* rule : rules) {
        SCOPED_TRACE(rule);
        const CTimeZoner zoner(rule);
        ScopedTz tz(rule);
        int mismatches = 0;
        int endHours = 0;
        for (qint64 t = first; t <= last && mismatches < 5; t += 3600) {
            const time_t tt = time_t(t);
            tm local{};
            ASSERT_NE(localtime_r(&tt, &local), nullptr);
            const qint64 offset = local.tm_gmtoff;
            if (zoner.GetCurrentOffset(t) == offset && zoner.ToLocal(t) == t + offset)
                continue;
            // The end hour: summer time here, standard time there, one hour apart.
            if (zoner.hasSummerTime() && local.tm_isdst == 0 && zoner.GetCurrentOffset(t) == offset + 3600) {
                ++endHours;
                continue;
            }
            ++mismatches;
            ADD_FAILURE() << "at " << t << ": ours " << zoner.GetCurrentOffset(t) << ", C library " << offset;
        }
        // One end hour a year, and none without summer time.
        EXPECT_EQ(endHours, zoner.hasSummerTime() ? 2037 - 1971 + 1 : 0);
    }
}

TEST(TimeZoner, DefaultRuleIn2013)
{
    const CTimeZoner zoner;
    EXPECT_EQ(zoner.rule(), QString::fromLatin1(CTimeZoner::kDefaultRule));
    // Summer time from 31 March 02:00 to 27 October 02:00, local standard time.
    EXPECT_EQ(zoner.ToLocal(utc(2013, 3, 30, 22, 30)), utc(2013, 3, 31, 1, 30));
    EXPECT_EQ(zoner.ToLocal(utc(2013, 3, 30, 23, 30)), utc(2013, 3, 31, 3, 30));
    EXPECT_EQ(zoner.GetCurrentOffset(utc(2013, 1, 15, 12)), 10800);
    EXPECT_EQ(zoner.GetCurrentOffset(utc(2013, 7, 15, 12)), 14400);
    EXPECT_EQ(zoner.ToLocal(utc(2013, 10, 26, 22, 30)), utc(2013, 10, 27, 2, 30));  // summer
    EXPECT_EQ(zoner.ToLocal(utc(2013, 10, 26, 23, 30)), utc(2013, 10, 27, 2, 30));  // standard again
}

TEST(TimeZoner, LocalToUtcTestsTheWindowInLocalStandardTime)
{
    const CTimeZoner zoner;
    // Local 04:30 and 05:30 on 31 March 2013 lie in summer time: four hours behind.
    EXPECT_EQ(zoner.ToGMT(utc(2013, 3, 31, 4, 30)), utc(2013, 3, 31, 0, 30));
    EXPECT_EQ(zoner.ToGMT(utc(2013, 3, 31, 5, 30)), utc(2013, 3, 31, 1, 30));
    EXPECT_EQ(zoner.ToGMT(utc(2013, 3, 31, 1, 30)), utc(2013, 3, 30, 22, 30));
    // Back and forth gives the same time all year, but for the local hour that occurs twice.
    for (qint64 t = utc(2013, 1, 1, 0); t < utc(2014, 1, 1, 0); t += 1800) {
        const qint64 local = zoner.ToLocal(t);
        if (local >= utc(2013, 10, 27, 1) && local < utc(2013, 10, 27, 3))
            continue;
        ASSERT_EQ(zoner.ToGMT(local), t) << t;
    }
}

TEST(TimeZoner, ZeroOffsetRuleKeepsLocalTimeUtcAllYear)
{
    const CTimeZoner zoner("UTC+0UTC+0,M3.5.0/2,M10.5.0/2");
    for (const qint64 t : {utc(2013, 1, 10, 12), utc(2013, 7, 10, 12), utc(2013, 3, 31, 2, 30)}) {
        EXPECT_EQ(zoner.GetCurrentOffset(t), 0);
        EXPECT_EQ(zoner.ToLocal(t), t);
        EXPECT_EQ(zoner.ToGMT(t), t);
    }
}

TEST(TimeZoner, RulesWithoutSummerTime)
{
    const struct
    {
        const char* rule;
        qint64 localMinusUtc;
    } cases[] = {{"UTC-5", 18000}, {"UTC+2", -7200}, {"UTC-5:30", 19800}, {"UTC-3:30", 12600},
                 {"", 0},          {"UTC", 0},       {"-3UTC-4", 14400}}; // the first three characters are the zone name
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const CTimeZoner zoner(c.rule);
        EXPECT_FALSE(zoner.hasSummerTime());
        for (const qint64 t : {utc(2013, 1, 10, 12), utc(2013, 7, 10, 12)}) {
            EXPECT_EQ(zoner.ToLocal(t), t + c.localMinusUtc);
            EXPECT_EQ(zoner.ToGMT(t + c.localMinusUtc), t);
        }
    }
}

TEST(TimeZoner, TransitionDaysAndFields)
{
    const struct
    {
        const char* text;
        int month, week, weekday, hour;
        int day, monthOfDay; // the day it falls on in 2013
    } cases[] = {
        {"M3.2.0/2", 3, 2, 0, 2, 10, 3},
        {"M11.1.0/2", 11, 1, 0, 2, 3, 11},
        {"M10.5.0/2", 10, 5, 0, 2, 27, 10},
        {"M2.5.4/0", 2, 5, 4, 0, 28, 2},
        {"M3.5.0/2:30", 3, 5, 0, 0, 31, 3}, // the hour field is a whole number or nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CTimeZoner::tztrans record;
        OpenZoner::_str2mwdh(QString::fromLatin1(c.text), &record);
        EXPECT_EQ(record.month, c.month);
        EXPECT_EQ(record.week, c.week);
        EXPECT_EQ(record.weekday, c.weekday);
        EXPECT_EQ(record.hour, c.hour);
        const qint64 at = OpenZoner::_mwdh2time(record, CTimeZoner::mMonthBoundsCommon,
                                                CTimeZoner::januaryFirstWeekday(2013));
        EXPECT_EQ(CTimeZoner::yearStart(2013) + at, utc(2013, c.monthOfDay, c.day, c.hour));
    }
    CTimeZoner::tztrans shortRecord;
    OpenZoner::_str2mwdh(QStringLiteral("M3.5"), &shortRecord);
    EXPECT_EQ(shortRecord.month, 0);
}

TEST(TimeZoner, OffsetTexts)
{
    const struct
    {
        const char* text;
        qint64 seconds;
    } cases[] = {{"-3", -10800}, {"+4", 14400}, {"-5:30", -19800}, {"5:30:15", 19815},
                 {"-3UTC-4", -10800}, {" -3", 10800}, {"", 0}, {"99999999999999999999", 1000000LL * 3600}};
    for (const auto& c : cases)
        EXPECT_EQ(OpenZoner::_time2seconds(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

TEST(TimeZoner, BadMonthsGiveNoSummerTime)
{
    for (const char* rule : {"UTC-3UTC-4,M13.5.0/2,M10.5.0/2", "UTC-3UTC-4,M3.5.0/2,M0.5.0/2",
                             "UTC-3UTC-4,M3.5.9/2,M10.5.0/2", "UTC-3UTC-4,M3.5", "UTC-3UTC-4,"}) {
        SCOPED_TRACE(rule);
        const CTimeZoner zoner(rule);
        EXPECT_FALSE(zoner.hasSummerTime());
        EXPECT_EQ(zoner.GetCurrentOffset(utc(2013, 7, 1, 0)), 10800);
    }
}

TEST(TimeZoner, TimesBeyond2038And2100)
{
    const CTimeZoner zoner;
    EXPECT_EQ(zoner.GetCurrentOffset(utc(2040, 7, 1, 0)), 14400);
    EXPECT_EQ(zoner.GetCurrentOffset(utc(2106, 7, 1, 0)), 14400);
    EXPECT_EQ(zoner.GetCurrentOffset(utc(2200, 1, 1, 0)), 10800);
    // 2100 is no leap year: 1 March 2100 follows 28 February.
    EXPECT_EQ(OpenZoner::_find_year(utc(2100, 12, 31, 23)), 2100);
    EXPECT_EQ(CTimeZoner::yearStart(2101) - CTimeZoner::yearStart(2100), 365 * 86400);
    // Summer 2100 begins on its last Sunday of March, the 28th.
    EXPECT_EQ(zoner.ToLocal(utc(2100, 3, 27, 23, 30)), utc(2100, 3, 28, 3, 30));
    tm t{};
    t.tm_year = 2100 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 1;
    EXPECT_EQ(CTimeZoner::mktime(&t), utc(2100, 3, 1, 0));
    t.tm_mon = 12;
    EXPECT_EQ(CTimeZoner::mktime(&t), -1);
}

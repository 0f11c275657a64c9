#pragma once

#include "viewer/ovfront_export.h"

#include <QString>
#include <QtGlobal>

#include <ctime>

// The time-zone rule of a recorder, given as a text in the manner of the POSIX TZ variable, such
// as "UTC-3UTC-4,M3.5.0/2,M10.5.0/2": standard offset, summer offset, start and end of summer
// time. An offset is what is added to local time to give UTC, so "UTC-3" lies three hours east.
// Times are 64-bit seconds since 1970-01-01 00:00 UTC; the calendar is the Gregorian one.
class OVFRONT_EXPORT CTimeZoner
{
public:
    // A null rule selects kDefaultRule.
    explicit CTimeZoner(const char* rule = nullptr);
    CTimeZoner(const CTimeZoner&) = default;
    CTimeZoner& operator=(const CTimeZoner&) = default;
    virtual ~CTimeZoner();

    static constexpr const char* kDefaultRule = "UTC-3UTC-4,M3.5.0/2,M10.5.0/2";

    void SetTimeZone(const char* rule);
    qint64 ToLocal(qint64 utc) const;
    qint64 ToGMT(qint64 local) const;
    // Local minus UTC at that moment, in seconds.
    qint64 GetCurrentOffset(qint64 utc) const;
    // Seconds since 1970 of a broken-down UTC time; nothing is normalised and no zone applied.
    // -1 for a month outside 0 to 11.
    static qint64 mktime(const tm* t);

    const QString& rule() const { return mRule; }
    bool hasSummerTime() const { return mHasSummer; }

    struct btz
    {
        // When summer time begins or ends: the week-th weekday of the month (week 5: the last one),
        // at the hour of local standard time.
        struct tztrans
        {
            qint32 month = 0; // 1 to 12
            qint32 week = 0;  // 1 to 5
            qint32 weekday = 0; // 0 Sunday to 6 Saturday
            qint32 hour = 0;
        };
    };
    using tztrans = btz::tztrans;

    // The day of the year on which each month begins, and the year's length.
    static const quint32 mMonthBoundsCommon[13];
    static const quint32 mMonthBoundsLeap[13];

    static bool isLeapYear(qint64 year);
    // 1 January 00:00 UTC of the year, in seconds since 1970.
    static qint64 yearStart(qint64 year);
    // The weekday (0 Sunday) of 1 January of the year.
    static int januaryFirstWeekday(qint64 year);

protected:
    static qint64 _time2seconds(const QString& text);
    static void _str2mwdh(const QString& text, tztrans* record);
    static qint64 _find_year(qint64 time);
    static qint64 _mwdh2time(const tztrans& record, const quint32* monthBounds, int januaryFirstWeekday);
    // Whether a moment, given in local standard time, lies in the summer window of its year.
    bool inSummer(qint64 localStandard) const;

private:
    static bool validTransition(const tztrans& t);

    QString mRule;
    tztrans mStart;
    tztrans mEnd;
    bool mHasSummer = false;
    qint64 mOffset = 0;       // standard
    qint64 mSummerOffset = 0; // inside the summer window
    bool mZeroOffset = false;
};

/*
 * Converts seconds since 1970 between UTC and a local time described by a rule text. SetTimeZone()
 * parses the rule into a standard offset and, if it has a comma, a summer offset and two
 * transitions; the constructor calls it, so the conversions find a parsed rule. Offsets count
 * westward: they are subtracted to reach local time and added to return. Both directions rely on
 * inSummer(), which expects local standard time and works out the summer window afresh for the
 * year of that time.
 */
#include "viewer/channels/timezoner.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr qint64 kDay = 86400;
constexpr qint64 kHour = 3600;
// Numbers in a rule beyond this are nonsense; bounding them keeps every sum in range.
constexpr qint64 kNumberLimit = 1000000;

// The leading integer as the C library's atoi reads it (spaces, a sign, digits), bounded.
qint64 leadingInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    // Bounding after every digit keeps even a very long run of digits from overflowing. Text
    // without digits gives 0.
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i)
        value = std::min(value * 10 + (text.at(i).unicode() - '0'), kNumberLimit);
    return negative ? -value : value;
}

// Removes the match's length from the front, so the pattern must be anchored with "^".
void dropLeading(QString& text, const QRegularExpression& pattern)
{
    const QRegularExpressionMatch m = pattern.match(text);
    if (m.hasMatch())
        text.remove(0, m.capturedLength());
}

const QRegularExpression& zoneLetters()
{
    // A character class, not the word: it takes any run of these three letters in any order.
    static const QRegularExpression re(QStringLiteral("^[UTC]*"));
    return re;
}

// Digits and "+", ",", "-", ".", "/", ":" (the character range from "+" to ":").
const QRegularExpression& offsetChars()
{
    static const QRegularExpression re(QStringLiteral("^[0123456789+-:]*"));
    return re;
}

// Days since 1970-01-01 of 1 January of a Gregorian year.
qint64 daysToYear(qint64 year)
{
    // Counts the leap days of the years before this one, less those before 1970. For 2000 that is
    // 484 - 477 = 7, so 30 * 365 + 7 = 10957 days. Rounding down keeps the count right for years
    // below 1.
    const qint64 y = year - 1;
    const auto floorDiv = [](qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    const qint64 leapDays = floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400);
    constexpr qint64 kLeapDaysTo1970 = 1969 / 4 - 1969 / 100 + 1969 / 400;
    return (year - 1970) * 365 + leapDays - kLeapDaysTo1970;
}

} // namespace

// Entry m - 1 is the number of days before month m and entry m the day after its end; the
// thirteenth entry lets December be read the same way.
const quint32 CTimeZoner::mMonthBoundsCommon[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
const quint32 CTimeZoner::mMonthBoundsLeap[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};

CTimeZoner::CTimeZoner(const char* rule)
{
    SetTimeZone(rule);
}

CTimeZoner::~CTimeZoner() = default;

bool CTimeZoner::isLeapYear(qint64 year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

qint64 CTimeZoner::yearStart(qint64 year)
{
    return daysToYear(year) * kDay;
}

// Sunday is 0. For 2000, (10957 + 4) % 7 gives 6, a Saturday; the second modulo keeps years before
// 1970 from going negative.
int CTimeZoner::januaryFirstWeekday(qint64 year)
{
    // 1 January 1970 was a Thursday.
    return int(((daysToYear(year) + 4) % 7 + 7) % 7);
}

void CTimeZoner::SetTimeZone(const char* rule)
{
    // _str2mwdh() leaves a record alone when fields are missing, so without this reset a
    // transition of the former rule would survive.
    mStart = tztrans();
    mEnd = tztrans();
    QString text = QString::fromLatin1(rule ? rule : kDefaultRule);
    // With this flag set the conversions return their input unchanged; the replacement text still
    // fills the rule and the parsed fields.
    mZeroOffset = text.startsWith(QLatin1String("UTC+0UTC+0"));
    if (mZeroOffset)
        text = QStringLiteral("UTC-0UTC+1,M3.5.0/2,M10.5.0/2");
    mRule = text;
    mHasSummer = text.contains(QLatin1Char(','));
    if (!mHasSummer) {
        QString rest = text.mid(3);
        dropLeading(rest, zoneLetters());
        mOffset = _time2seconds(rest);
        return;
    }
    static const QRegularExpression zoneEnd(QStringLiteral("[U,]"));
    static const QRegularExpression summerOffsetAndComma(QStringLiteral("^[0123456789+-:]*,"));
    // Each step eats the front of the text. "UTC-1UTC-2,M3.5.0/2,M10.5.0/3" becomes "-1UTC-2,...",
    // giving -3600, then "-2,M3...", giving -7200, then "M3.5.0/2,M10.5.0/3", whose two parts are
    // the transitions.
    dropLeading(text, zoneLetters());
    mOffset = _time2seconds(text.section(zoneEnd, 0, 0));
    dropLeading(text, offsetChars());
    dropLeading(text, zoneLetters());
    mSummerOffset = _time2seconds(text.section(zoneEnd, 0, 0));
    dropLeading(text, summerOffsetAndComma);
    _str2mwdh(text.section(QLatin1Char(','), 0, 0), &mStart);
    _str2mwdh(text.section(QLatin1Char(','), 1, 1), &mEnd);
    // A transition outside the calendar gives no summer time rather than a lookup outside it.
    if (!validTransition(mStart) || !validTransition(mEnd))
        mHasSummer = false;
}

// The month indexes the bounds table in _mwdh2time(). Week and hour need no check there: a week
// below 2 means the first one.
bool CTimeZoner::validTransition(const tztrans& t)
{
    return t.month >= 1 && t.month <= 12 && t.weekday >= 0 && t.weekday <= 6;
}

qint64 CTimeZoner::_time2seconds(const QString& source)
{
    static const QRegularExpression signs(QStringLiteral("^[ +-]*"));
    static const QRegularExpression field(QStringLiteral("^[0123456789]*[:]{0,1}"));
    // Read before the signs are stripped and applied to the whole sum: "-5:30" is -(18000 + 1800)
    // = -19800.
    const bool negative = source.startsWith(QLatin1Char('-'));
    QString text = source;
    dropLeading(text, signs);
    qint64 value = 0;
    if (!text.isEmpty()) {
        value = leadingInt(text) * kHour;
        dropLeading(text, field);
    }
    if (!text.isEmpty()) {
        value += leadingInt(text) * 60;
        dropLeading(text, field);
    }
    if (!text.isEmpty())
        value += leadingInt(text);
    return negative ? -value : value;
}

void CTimeZoner::_str2mwdh(const QString& text, tztrans* record)
{
    static const QRegularExpression separators(QStringLiteral("[./ ]"));
    // The first character is dropped unread. "M3.5.0/2" gives month 3, week 5, weekday 0 and hour
    // 2.
    const QStringList fields = text.mid(1).split(separators);
    if (fields.size() < 4)
        return;
    const auto number = [](const QString& f) {
        bool ok = false;
        const int v = f.toInt(&ok);
        // An unreadable field becomes 0, which validTransition() rejects for a month but accepts
        // for a weekday.
        return ok && std::abs(v) <= kNumberLimit ? v : 0;
    };
    record->month = number(fields.at(0));
    record->week = number(fields.at(1));
    record->weekday = number(fields.at(2));
    record->hour = number(fields.at(3));
}

qint64 CTimeZoner::_find_year(qint64 time)
{
    // A guess from a year of 365.25 days, corrected by the loops either way. Time -1 guesses 1970
    // and steps back to 1969.
    qint64 year = 1970 + time / (365 * kDay + kDay / 4);
    while (yearStart(year) > time)
        --year;
    while (yearStart(year + 1) <= time)
        ++year;
    return year;
}

qint64 CTimeZoner::_mwdh2time(const tztrans& record, const quint32* bounds, int w0)
{
    const qint64 first = bounds[record.month - 1];
    // The weekday of the month's first day. October 2024 starts at day 274 on a Tuesday (2), so
    // its first Sunday is 274 + 0 - 2 + 7 = 279. Week 5 steps to 286, 293 and 300 and stops, as
    // 307 is past the month's end at 305: week 5 means the last one.
    const qint64 w1 = (first + w0) % 7;
    qint64 day = first + record.weekday - w1 + (record.weekday >= w1 ? 0 : 7);
    for (int step = 1; step < record.week && day + 7 < qint64(bounds[record.month]); ++step)
        day += 7;
    return day * kDay + qint64(record.hour) * kHour;
}

bool CTimeZoner::inSummer(qint64 localStandard) const
{
    if (!mHasSummer)
        return false;
    const qint64 year = _find_year(localStandard);
    const quint32* bounds = isLeapYear(year) ? mMonthBoundsLeap : mMonthBoundsCommon;
    const int w0 = januaryFirstWeekday(year);
    const qint64 start = _mwdh2time(mStart, bounds, w0);
    const qint64 end = _mwdh2time(mEnd, bounds, w0);
    const qint64 f = localStandard - yearStart(year);
    // The start second belongs to summer, the end second does not.
    return start <= f && f < end;
}

qint64 CTimeZoner::ToLocal(qint64 utc) const
{
    if (mZeroOffset)
        return utc;
    const qint64 standard = utc - mOffset;
    return inSummer(standard) ? utc - mSummerOffset : standard;
}

qint64 CTimeZoner::ToGMT(qint64 local) const
{
    if (mZeroOffset)
        return local;
    // Summer time when the moment the local time names in summer lies in the window, measured
    // in local standard time like every other test of the window.
    const qint64 summerUtc = local + mSummerOffset;
    // When clocks go back, an hour of local times occurs twice and is read as summer time. With
    // offsets -3600 and -7200 and an end at 2:00, local 2:30 tests as 1:30 standard and gives 0:30
    // UTC.
    if (inSummer(summerUtc - mOffset))
        return summerUtc;
    return local + mOffset;
}

// Seconds to add to UTC, so the sign is opposite to the stored offsets.
qint64 CTimeZoner::GetCurrentOffset(qint64 utc) const
{
    return mZeroOffset ? 0 : ToLocal(utc) - utc;
}

// Reads the fields as they stand, with no zone applied. Days and smaller units may overflow: 32
// January counts as 1 February. The month indexes the table and must be in range. The failure
// value -1 is also the last second of 1969.
qint64 CTimeZoner::mktime(const tm* t)
{
    if (!t || t->tm_mon < 0 || t->tm_mon > 11)
        return -1;
    const qint64 year = qint64(t->tm_year) + 1900;
    const quint32* bounds = isLeapYear(year) ? mMonthBoundsLeap : mMonthBoundsCommon;
    const qint64 days = qint64(bounds[t->tm_mon]) + t->tm_mday - 1;
    return yearStart(year) + ((days * 24 + t->tm_hour) * 60 + t->tm_min) * 60 + t->tm_sec;
}

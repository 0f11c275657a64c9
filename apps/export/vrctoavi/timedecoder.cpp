/*
 * Turns the millisecond clock into text in the recorder's local time. create() takes the offset
 * from the zone rule and the format from the settings, and has to run before append(). append()
 * then emits a text whenever the whole second changes, in either direction.
 */
#include "apps/export/vrctoavi/timedecoder.h"

#include "settings/inifile/inifile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

namespace vrcexport {

// Only the start of the rule is matched, so whatever follows the offset is ignored, and a rule
// that does not match gives 0. Missing minutes or seconds count as 0: "UTC-5:30" gives 19800 and
// "UTC+3" gives -10800.
int cTimeDecoder::standardOffset(const QByteArray& rule)
{
    static const QRegularExpression re(QStringLiteral("^UTC([+-]?)(\\d{1,2})(?::(\\d{1,2}))?(?::(\\d{1,2}))?"));
    const auto m = re.match(QString::fromLatin1(rule));
    if (!m.hasMatch())
        return 0;
    const int seconds = m.captured(2).toInt() * 3600 + m.captured(3).toInt() * 60 + m.captured(4).toInt();
    // Local time is UTC minus the rule's offset.
    return m.captured(1) == QLatin1String("-") ? seconds : -seconds;
}

void cTimeDecoder::setFormat(const QString& format, const QString& am, const QString& pm)
{
    mFormat = format;
    mAm = am;
    mPm = pm;
}

void cTimeDecoder::create(const QString& rule)
{
    mOffset = standardOffset(rule.toLocal8Bit());
    CIniFile ini;
    ini.set(true);
    // The application name set in main ends in a dot, which makes the section "vrctoavi.general".
    const QByteArray section = QCoreApplication::applicationName().toUtf8() + "general";
    auto text = [&](const char* key, const QString& def) {
        return QString::fromUtf8(ini.value(section, key, def.toUtf8()));
    };
    setFormat(text("time_fmt", QCoreApplication::translate("cTimeDecoder", "UTCoo DD/MM/YY HH:mm:ss")),
              text("time_am", QCoreApplication::translate("cTimeDecoder", "AM")),
              text("time_pm", QCoreApplication::translate("cTimeDecoder", "PM")));
    // Makes the next append() emit even within the second shown last; second 0 itself gives no
    // text.
    mLastSecond = 0;
}

void cTimeDecoder::append(quint64 ms)
{
    const auto second = uint32_t(ms / 1000);
    if (second == mLastSecond)
        return;
    mLastSecond = second;
    emit onData(format(second));
}

QString cTimeDecoder::format(qint64 utcSeconds) const
{
    // The offset is added first and the sum read as UTC, which keeps the time zone of the
    // converting computer out of the result.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(utcSeconds + mOffset, Qt::UTC);
    if (!local.isValid())
        return {};
    QString offset;
    if (mOffset != 0) {
        const int a = std::abs(mOffset);
        // 19800 becomes "+5:30" and -10800 becomes "-3"; a zero offset leaves the text empty.
        offset = (mOffset > 0 ? "+" : "-") + QString::number(a / 3600);
        if ((a / 60) % 60)
            offset += QStringLiteral(":%1").arg((a / 60) % 60, 2, 10, QLatin1Char('0'));
    }
    const QDate d = local.date();
    const QTime t = local.time();
    // Hours 0 and 12 both show as 12, and 13 as 1.
    const int h12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    QString s = mFormat;
    // The keys are case-sensitive, which keeps "MM" (month) apart from "mm" (minutes). Only
    // minutes and seconds are padded, and "YY" gives the full year: second 0 at offset 10800 in
    // the default format reads "UTC+3 1/1/1970 3:00:00".
    s.replace(QLatin1String("oo"), offset);
    s.replace(QLatin1String("YY"), QString::number(d.year()));
    s.replace(QLatin1String("MM"), QString::number(d.month()));
    s.replace(QLatin1String("DD"), QString::number(d.day()));
    s.replace(QLatin1String("HH"), QString::number(t.hour()));
    s.replace(QLatin1String("hh"), QString::number(h12));
    s.replace(QLatin1String("tt"), t.hour() < 12 ? mAm : mPm);
    s.replace(QLatin1String("mm"), QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0')));
    s.replace(QLatin1String("ss"), QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0')));
    return s;
}

} // namespace vrcexport

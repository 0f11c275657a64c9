/*
 * Holds the source's newest information record and uses its time-zone text to convert clock times.
 * A new record updates the zone rules only when that text has changed; the conversions and the
 * time text then work from those rules. Local times are carried as date-times marked UTC, so that
 * Qt does not apply the zone of the viewer's machine on top.
 */
#include "viewer/channels/dspinfochannel.h"

#include "viewer/channels/channelkinds.h"
#include "viewer/channels/computator.h"
#include "platform/intake/channel.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

const ChannelKindRegistration registration(Channel::Information,
                                           [](Channel* c) { return new DspInfoChannel(c); });

// The clock fields of a date-time as seconds, read as if they were UTC.
qint64 fieldsAsUtc(const QDateTime& t)
{
    return QDateTime(t.date(), t.time(), Qt::UTC).toSecsSinceEpoch();
}

QString zoneText(qint64 offset)
{
    QString text = QStringLiteral("UTC");
    if (offset == 0)
        return text;
    // For an offset of 12600 seconds the hours are 3 and the rest is 1800, which gives "UTC+3:30";
    // -12600 gives "UTC-3:30". Seconds beyond a whole minute are dropped.
    const qint64 magnitude = std::llabs(offset);
    text += (offset > 0 ? QLatin1Char('+') : QLatin1Char('-')) + QString::number(magnitude / 3600);
    const qint64 rest = magnitude % 3600;
    if (rest != 0)
        text += QLatin1Char(':') + QStringLiteral("%1").arg(rest / 60, 2, 10, QLatin1Char('0'));
    return text;
}

} // namespace

DspInfoChannel::DspInfoChannel(Channel* channel, QObject* parent)
    : DspChannel(channel, parent), mZone(std::make_unique<CTimeZoner>())
{
}

DspInfoChannel::~DspInfoChannel() = default;

QVariant DspInfoChannel::data()
{
    return Computator<QVariant>::call(this, "DspInfoChannel::data", [this] { return QVariant::fromValue(mInfo); });
}

void DspInfoChannel::onData(const QVariant& data)
{
    // Data of another type is ignored and the last record stays.
    if (!data.canConvert<ChannelInfo>())
        return;
    const ChannelInfo info = data.value<ChannelInfo>();
    // Compared with the stored record, so a first record whose text equals the default does not
    // load any rules either.
    if (info.timeZone != mInfo.timeZone) {
        mZone->SetTimeZone(info.timeZone.toLocal8Bit().constData());
        ++mRuleChanges;
    }
    mInfo = info;
}

QDateTime DspInfoChannel::toUTC(QDateTime local)
{
    return Computator<QDateTime>::call(this, "DspInfoChannel::toUTC", [this, local] {
        return QDateTime::fromSecsSinceEpoch(mZone->ToGMT(fieldsAsUtc(local)), Qt::UTC);
    });
}

QDateTime DspInfoChannel::toLocal(QDateTime utc)
{
    return Computator<QDateTime>::call(this, "DspInfoChannel::toLocal", [this, utc] {
        return QDateTime::fromSecsSinceEpoch(mZone->ToLocal(fieldsAsUtc(utc)), Qt::UTC);
    });
}

QString DspInfoChannel::sourceTimeText()
{
    return Computator<QString>::call(this, "DspInfoChannel::sourceTimeText", [this] {
        if (!mInfo.sourceTime.isValid())
            return QString();
        // This takes the real instant, not the clock fields, and uses it for both the clock and
        // the offset, so the two agree: 10:05:09 UTC at an offset of 14400 seconds reads "UTC+4"
        // and 14:05:09.
        const qint64 t = mInfo.sourceTime.toSecsSinceEpoch();
        const QDateTime local = QDateTime::fromSecsSinceEpoch(mZone->ToLocal(t), Qt::UTC);
        if (!local.isValid())
            return QString();
        return zoneText(mZone->GetCurrentOffset(t)) + QLatin1Char(' ') +
               local.toString(QCoreApplication::translate("DspInfoChannel", "d/M/yyyy h:mm:ss"));
    });
}

int DspInfoChannel::ruleChanges()
{
    return Computator<int>::call(this, "DspInfoChannel::ruleChanges", [this] { return mRuleChanges; });
}

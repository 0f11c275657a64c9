#pragma once

#include "viewer/channels/dspchannel.h"
#include "viewer/channels/timezoner.h"
#include "platform/intake/channelinfo.h"

#include <QDateTime>

#include <memory>

// The information channel of a source: keeps the newest ChannelInfo and the source's time-zone
// rules, and converts times between UTC and the source's local time for the rest of the viewer.
class OVFRONT_EXPORT DspInfoChannel : public DspChannel
{
    Q_OBJECT

public:
    explicit DspInfoChannel(Channel* channel, QObject* parent = nullptr);
    ~DspInfoChannel() override;

    // The newest ChannelInfo (the defaults before the first).
    QVariant data() override;
    // Both read the clock fields as they stand and return the converted ones, marked UTC.
    QDateTime toUTC(QDateTime local);
    QDateTime toLocal(QDateTime utc);
    // "UTC+4 27/7/2013 14:05:09": the zone and the source time of the newest record.
    QString sourceTimeText();

    // How often the rules were read from a rule text (for tests: a repeated text is not).
    int ruleChanges();

public slots:
    void onData(const QVariant& data) override;

private:
    ChannelInfo mInfo;
    std::unique_ptr<CTimeZoner> mZone;
    int mRuleChanges = 0;
};

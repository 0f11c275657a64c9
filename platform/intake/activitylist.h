#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>

// A histogram of recorded activity: one level per cell, the cells spread evenly over the range.
class ActivityList
{
public:
    using Range = QPair<QDateTime, QDateTime>;

    ActivityList() = default;
    ActivityList(const QList<uchar>& activity, const Range& timeRange)
        : mActivity(activity), mTimeRange(timeRange)
    {
    }

    const QList<uchar>& activity() const { return mActivity; }
    const Range& timeRange() const { return mTimeRange; }

private:
    QList<uchar> mActivity;
    Range mTimeRange;
};

Q_DECLARE_METATYPE(ActivityList)

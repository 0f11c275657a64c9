/*
 * Turns each preview, activity and control request into one line of text and sends no answer
 * itself; a test answers through sendPreview() or sendActivity().
 */
#include "tests/viewer/scripted/scriptedchannel.h"

namespace {

QString span(const VideoChannel::Range& range)
{
    return QStringLiteral("%1 %2").arg(range.first.toMSecsSinceEpoch()).arg(range.second.toMSecsSinceEpoch());
}

} // namespace

void ScriptedVideoChannel::requestPreview(const Range& range)
{
    note(QStringLiteral("preview ") + span(range));
}

void ScriptedVideoChannel::requestActivity(int cells, const Range& range)
{
    note(QStringLiteral("activity %1 ").arg(cells) + span(range));
}

void ScriptedVideoChannel::control(const QVariant& command)
{
    note(QStringLiteral("control ") + command.toString());
}

QStringList ScriptedVideoChannel::requests() const
{
    // The list is copied under the lock because note() may be appending from another thread.
    QMutexLocker locker(&mLock);
    return mRequests;
}

void ScriptedVideoChannel::note(const QString& line)
{
    QMutexLocker locker(&mLock);
    mRequests << line;
}

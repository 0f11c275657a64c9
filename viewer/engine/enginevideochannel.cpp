#include "viewer/engine/enginevideochannel.h"

#include <QVariant>
#include <QWeakPointer>

#include <algorithm>

cEngineVideoChannel::cEngineVideoChannel(uint32_t archiveChannel, QObject* parent)
    : VideoChannel(parent), mArchiveChannel(archiveChannel)
{
}

cEngineVideoChannel::~cEngineVideoChannel() = default;

void cEngineVideoChannel::requestPreview(const Range& range)
{
    mAsks.AskPreview(range);
}

void cEngineVideoChannel::requestActivity(int cells, const Range& range)
{
    mAsks.AskActivity(cells, range);
}

void cEngineVideoChannel::AwaitTarget()
{
    mQueue.clear();
    mAwaitingTarget = true;
}

bool cEngineVideoChannel::Add(uint64_t timeMs, const QImage& picture, bool target)
{
    if (picture.isNull())
        return false;
    TPicture entry{timeMs, QSharedPointer<QImage>::create(picture)};
    // The recorded time travels with the picture; the chain normally sets it already, and setting
    // it again would copy the pixels.
    if (entry.image->text(QStringLiteral("ms")).isEmpty())
        entry.image->setText(QStringLiteral("ms"), QString::number(timeMs));
    if (target) {
        const bool ended = mAwaitingTarget;
        mAwaitingTarget = false;
        Show(entry);
        return ended;
    }
    if (mAwaitingTarget)
        return false;
    auto at = std::upper_bound(mQueue.begin(), mQueue.end(), timeMs,
                               [](uint64_t t, const TPicture& p) { return t < p.timeMs; });
    mQueue.insert(at, std::move(entry));
    if (mQueue.size() > kQueueLimit) {
        // Keep the pictures nearest the clock's way: the farthest one goes.
        if (mCurrentTime <= mQueue.front().timeMs)
            mQueue.pop_back();
        else
            mQueue.pop_front();
    }
    return false;
}

void cEngineVideoChannel::Present(int64_t positionMs, bool forward)
{
    if (mAwaitingTarget || mQueue.empty())
        return;
    const uint64_t position = positionMs < 0 ? 0 : uint64_t(positionMs);
    // The first waiting picture after the position.
    auto after = std::upper_bound(mQueue.begin(), mQueue.end(), position,
                                  [](uint64_t t, const TPicture& p) { return t < p.timeMs; });
    if (!forward) {
        // Playing backward, what lies after the position is passed.
        mQueue.erase(after, mQueue.end());
        after = mQueue.end();
    }
    if (after == mQueue.begin())
        return;
    const auto last = std::prev(after);
    // The picture on screen stays while it is still the last one at or before the position;
    // playing backward, those before it are still to come.
    if (mCurrent && mCurrentTime <= position && last->timeMs <= mCurrentTime) {
        if (forward)
            mQueue.erase(mQueue.begin(), after);
        return;
    }
    const TPicture chosen = *last;
    if (forward)
        mQueue.erase(mQueue.begin(), after);
    else
        mQueue.erase(last, mQueue.end());
    // A picture that came late from before the one on screen would go back in time.
    if (mCurrent && forward && chosen.timeMs < mCurrentTime)
        return;
    Show(chosen);
}

void cEngineVideoChannel::control(const QVariant& command)
{
    if (mControl)
        mControl(command);
}

void cEngineVideoChannel::Show(const TPicture& picture)
{
    mCurrent = picture.image;
    mCurrentTime = picture.timeMs;
    emit sigData(QVariant::fromValue(QWeakPointer<QImage>(mCurrent)));
}

// The meta object code of the class beside its own code, so a program that uses only this class
// does not pull in the rest of the library.
#include "moc_enginevideochannel.cpp"

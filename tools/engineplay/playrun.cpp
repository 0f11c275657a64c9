/*
 * Pauses the session and seeks to each requested position, then plays if asked; with no positions
 * it plays from the recording's start. Results come back through callbacks that Run installs on
 * the session: they print picture lines and update the members of the run. Each blocking step
 * starts something in the session and then sits in waitFor, whose event loop goes on until those
 * members show the result or the time is up. The first step that runs out of time ends the run,
 * with an error built from the channels' last messages.
 */
#include "tools/engineplay/playrun.h"

#include "tools/engineplay/pictureline.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kDefaultPlaySeconds = 10;
constexpr int kPauseCode = 0;

} // namespace

cPlayRun::cPlayRun(cEngineSession& session, const TPlayOptions& options, int waitMs, std::FILE* out)
    : mSession(session), mOptions(options), mWaitMs(waitMs), mOut(out)
{
}

// Prints each picture, whether or not a seek is waiting for it. With mSeekMs at 5000 a picture at
// 4960 also answers the seek, while one at 5040 is only printed. emplace keeps a channel's first
// arrival, so later pictures do not lengthen the measured latency.
void cPlayRun::picture(const TPlayPicture& p)
{
    ++mPictures;
    const QByteArray line = pictureLine(p.channel, p.timeMs, p.image, mOptions.md5);
    std::fwrite(line.constData(), 1, size_t(line.size()), mOut);
    // While paused for a seek the first picture of a channel at or before the position that comes
    // after the seek is that position's picture.
    if (mSeekMs >= 0 && p.timeMs >= 0 && p.timeMs <= mSeekMs && p.arrived >= mSeekStart)
        mTarget.emplace(p.channel, p.arrived);
}

// Looks at the condition every 5 ms from inside a nested event loop, so callbacks can change the
// members it reads.
bool cPlayRun::waitFor(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    if (done())
        return true;
    tick.start();
    loop.exec();
    // Asked once more, so a condition that came true just at the deadline still counts.
    return done();
}

// Adds the reason each channel last gave, as in "no picture within 5000 ms; channel 2: caption
// (details)". Withdrawn messages and those without a caption say nothing and are left out.
QString cPlayRun::silence(const QString& what) const
{
    QString text = QStringLiteral("%1 within %2 ms").arg(what).arg(mWaitMs);
    for (const auto& [channel, message] : mLastMessage)
        if (message.kind != VRCMessage::Withdraw && !message.caption.isEmpty())
            text += QStringLiteral("; channel %1: %2%3")
                        .arg(channel)
                        .arg(message.caption, message.details.isEmpty()
                                                  ? QString()
                                                  : QStringLiteral(" (%1)").arg(message.details));
    return text;
}

bool cPlayRun::seek(int64_t ms, QString& error)
{
    // The seek's state is complete before SetPosition, so a picture that comes straight after the
    // call is already matched against the new position.
    mTarget.clear();
    mSeekMs = ms;
    mSeekStart = Clock::now();
    mSession.SetPosition(ms);
    const size_t wanted = mOptions.channels.size();
    const bool arrived = waitFor([&] { return mTarget.size() >= wanted; }, mWaitMs);
    // Stops the matching in picture(); mTarget keeps its entries for the code below.
    mSeekMs = -1;
    if (!arrived) {
        QStringList missing;
        for (uint32_t ch : mOptions.channels)
            if (!mTarget.count(ch))
                missing << QString::number(ch);
        error = silence(QStringLiteral("no picture for %1 on channel %2").arg(ms).arg(missing.join(',')));
        return false;
    }
    // The latency is that of the slowest channel: arrivals 40 ms and 95 ms after the start give
    // 95.
    Clock::time_point last = mSeekStart;
    for (const auto& [channel, at] : mTarget)
        last = std::max(last, at);
    const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(last - mSeekStart).count();
    std::fprintf(mOut, "seek ms=%lld latency_ms=%lld\n", static_cast<long long>(ms),
                 static_cast<long long>(latency));
    return true;
}

bool cPlayRun::play(const TPlaySource& source, bool fromStart, QString& error)
{
    if (fromStart) {
        // The recording's start comes with the source's information.
        if (!mSession.AddInfo(source, mOptions.channels.front(), error))
            return false;
        mSession.onInfo = [this](const ChannelInfo& info) {
            if (!mRangeKnown && info.timeRange.first.isValid()) {
                mRangeKnown = true;
                mRangeStart = info.timeRange.first.toMSecsSinceEpoch();
            }
        };
        if (!waitFor([this] { return mRangeKnown; }, mWaitMs)) {
            error = silence(QStringLiteral("the recording's time range is not known"));
            return false;
        }
        mSession.SetPosition(mRangeStart);
    }
    const int before = mPictures;
    mSession.SetSpeed(mOptions.speed);
    const int seconds = mOptions.playSeconds >= 0 ? mOptions.playSeconds : kDefaultPlaySeconds;
    // The condition never holds, so this is a plain timed wait during which pictures are printed.
    waitFor([] { return false; }, seconds * 1000);
    // Only what is left of the wait is added: with a wait of 15000 ms and 10 seconds of play, 5000
    // ms more.
    if (mPictures == before &&
        !waitFor([&] { return mPictures > before; }, std::max(0, mWaitMs - seconds * 1000))) {
        error = silence(QStringLiteral("no picture"));
        return false;
    }
    return true;
}

bool cPlayRun::Run(const TPlaySource& source, QString& error)
{
    mSession.onPicture = [this](const TPlayPicture& p) { picture(p); };
    mSession.onMessage = [this](uint32_t channel, const VRCMessage& m) { mLastMessage[channel] = m; };
    if (mOptions.at.empty())
        return play(source, true, error);
    // Speed is set to pause before the first seek, since picture() matches positions on the
    // footing that nothing is playing.
    mSession.SetSpeed(kPauseCode);
    for (int64_t ms : mOptions.at)
        if (!seek(ms, error))
            return false;
    if (mOptions.playSeconds >= 0)
        return play(source, false, error);
    return true;
}

/*
 * Builds a recording for each test and runs the real controller on its own engine thread, with the
 * test acting as the viewer. Elements added by the test become channels through the collector's
 * channel makers, which are wrapped so that listeners are attached before the viewer's own maker
 * runs. What the engine sends is recorded in the engine thread under one mutex, and the test
 * thread polls copies of those records until a condition holds. Teardown follows a fixed order:
 * channels, controller, thread, collector, and last the saved makers.
 */
#include "tests/viewer/engine/controllerfixture.h"

#include "tests/support/testenv.h"

#include "platform/gantry/brickloader.h"
#include "platform/intake/channel.h"
#include "viewer/channels/dspchannel.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/channels/intakethread.h"
#include "viewer/engine/v2controller.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSharedPointer>
#include <QTest>
#include <QWeakPointer>

namespace controllertest {

// Returns the path of the named archive, or an empty string with the reason in error. An archive
// is looked up by name alone, so two tests that use one name with different arguments share
// whichever was made first.
QString archive(const QString& name, const QStringList& arguments, QString& error)
{
    static const QString folder = [] {
        const QString f = ovtest::tempDir() + QStringLiteral("/engine-archives");
        QDir().mkpath(f);
        return f;
    }();
    const QString path = folder + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    // Asked only once the file is known to be absent: an archive made earlier is usable without
    // the tool.
    if (!ovtest::haveTool(QStringLiteral("ffmpeg"))) {
        error = QStringLiteral("ffmpeg is needed to make the test archives");
        return {};
    }
    const auto r = ovtest::run(QStringLiteral("vrc3gen"), QStringList(arguments) << path);
    if (r.exitCode != 0) {
        error = QString::fromUtf8(r.err);
        return {};
    }
    return path;
}

// The addition runs in the thread the collector lives in, and the call returns only when it is
// done. After Advance(20) the next reading is therefore already 20 ms later. Calling this from the
// collector's own thread would deadlock.
void cHandClock::Advance(int64_t ms)
{
    QMetaObject::invokeMethod(
        DspCollector::instance(), [this, ms] { mMs += ms; }, Qt::BlockingQueuedConnection);
}

// The factory and the wrapped makers are installed before the thread starts, so the engine thread
// finds them in place. The steady function is copied into the factory and goes on to each
// controller made.
cControllerFixture::cControllerFixture(std::function<int64_t()> steady) : mThread(std::make_unique<IntakeThread>())
{
    registerIntakeMetaTypes();
    CBrickLoader::SetPluginFolder(ovtest::brickDir());
    mTemplate.appendChild(mTemplate.createElement(QStringLiteral("WindowContext")));
    DspCollector::setControllerFactory([steady] { return new cV2Controller(steady); });
    // Each kind's display channel is made as the viewer makes it; the test listens on its engine
    // channel from that moment on, so nothing sent right after the channel was made is missed.
    for (int kind = Channel::Audio; kind <= Channel::Patrol; ++kind) {
        DspCollector::ChannelMaker viewer = DspCollector::channelMaker(kind);
        // Kept so that the destructor can put it back: the replacement captures this fixture and
        // must not outlive it.
        mMakers.emplace_back(kind, viewer);
        DspCollector::setChannelMaker(kind, [this, viewer](Channel* engine) -> DspChannel* {
            if (!viewer)
                return nullptr;
            Listen(engine, mMakingVideoChannel);
            return viewer(engine);
        });
    }
    // An object can only be pushed to another thread from the thread it lives in, so the move is
    // made here, by the test thread.
    DspCollector::instance()->moveToThread(mThread.get());
    mThread->start();
    // Returns once the engine thread's loop runs, after the controller was made.
    DspCollector::instance()->speed();
}

cControllerFixture::~cControllerFixture()
{
    // Not running after ShutDown(), which has already ended the controller and emptied the channel
    // list.
    if (mThread->isRunning()) {
        // Deleted later by the engine thread, at its end at the latest.
        for (DspChannel* channel : mChannels)
            DspCollector::instance()->deleteChannel(channel);
        mChannels.clear();
        DspCollector::instance()->deleteController();
        mThread->wait();
    }
    qDeleteAll(mChannels);
    // Deleted from the test thread, which is possible only because the engine thread has ended by
    // now.
    delete DspCollector::instance();
    DspCollector::setControllerFactory({});
    for (const auto& [kind, maker] : mMakers)
        DspCollector::setChannelMaker(kind, maker);
}

DspChannel* cControllerFixture::Add(const QString& type, const QString& file, int videoChannel, const QString& subtitles,
                                    const QString& audioChannel)
{
    return AddSource(type, QStringLiteral("file"), file, videoChannel, subtitles, audioChannel);
}

DspChannel* cControllerFixture::AddSource(const QString& type, const QString& source, const QString& url,
                                          int videoChannel, const QString& subtitles, const QString& audioChannel)
{
    return AddElement({{QStringLiteral("type"), type},
                       {QStringLiteral("source"), source},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("audiochannel"), audioChannel},
                       {QStringLiteral("subtitles"), subtitles}},
                      videoChannel);
}

// Makes a channel from a template element, which stays in the document even when no channel
// results. Gives null in that case, and the channel is then not tracked.
DspChannel* cControllerFixture::AddElement(const QList<QPair<QString, QString>>& attributes, int videoChannel)
{
    QDomElement element = mTemplate.createElement(QStringLiteral("Channel"));
    for (const auto& [name, value] : attributes)
        element.setAttribute(name, value);
    element.setAttribute(QStringLiteral("videochannel"), QString::number(videoChannel));
    mTemplate.documentElement().appendChild(element);
    // The listeners are connected in the engine thread while the channel is made (see the
    // constructor), before the controller's first tick can send anything on it.
    mMakingVideoChannel = videoChannel;
    DspChannel* made = DspCollector::instance()->createChannel(element);
    if (!made)
        return nullptr;
    made->setDomElement(element);
    mChannels.push_back(made);
    return made;
}

// Both connections are direct, so the slots run in the sending thread and need the mutex against
// the test's reads. The engine channel is also the context object, which ends the connections when
// it is destroyed.
void cControllerFixture::Listen(Channel* engine, int videoChannel)
{
    // Read in the engine thread as it is sent, while the picture is certainly alive.
    QObject::connect(
        engine, &Channel::sigData, engine,
        [this, engine, videoChannel](const QVariant& data) {
            std::lock_guard<std::mutex> guard(mLock);
            if (engine->kind == Channel::Video) {
                // Only a weak reference is sent; the strong one keeps the picture alive while it
                // is read. A picture already released is not recorded.
                const auto image = data.value<QWeakPointer<QImage>>().toStrongRef();
                if (!image)
                    return;
                const QDateTime position = DspCollector::instance()->controller()->timePosition();
                TSeen seen;
                seen.channel = videoChannel;
                // The picture's own time travels as text under the key "ms". It is stored beside
                // the clock's position at delivery, so a test can compare the two.
                seen.timeMs = image->text(QStringLiteral("ms")).toLongLong();
                // -1 marks a clock without a valid position, as it does in Position().
                seen.positionMs = position.isValid() ? position.toMSecsSinceEpoch() : -1;
                seen.width = image->width();
                seen.height = image->height();
                mPictures.push_back(seen);
            } else if (engine->kind == Channel::Information) {
                mInfos.push_back(data.value<ChannelInfo>());
            } else if (engine->kind == Channel::Event) {
                mEvents.push_back(data.value<VRCEventList>());
            } else {
                const QDateTime position = DspCollector::instance()->controller()->timePosition();
                mSent.push_back(TSent{engine->kind, data, position.isValid() ? position.toMSecsSinceEpoch() : -1});
            }
        },
        Qt::DirectConnection);
    QObject::connect(
        engine, &Channel::sigMessage, engine,
        [this](const VRCMessage& message) {
            std::lock_guard<std::mutex> guard(mLock);
            mMessages.push_back(message);
        },
        Qt::DirectConnection);
}

void cControllerFixture::Remove(DspChannel* channel)
{
    // Taken off the list first, so that the destructor does not delete it a second time.
    mChannels.erase(std::remove(mChannels.begin(), mChannels.end(), channel), mChannels.end());
    DspCollector::instance()->deleteChannel(channel);
}

// Ends the controller while channels are still open, then deletes those channels here. Pointers
// returned by Add() are dangling afterwards.
void cControllerFixture::ShutDown()
{
    DspCollector::instance()->deleteController();
    mThread->wait();
    // The engine thread is gone: nothing serves the display channels any more.
    qDeleteAll(mChannels);
    mChannels.clear();
}

void cControllerFixture::SetSpeed(int speed)
{
    DspCollector::instance()->setSpeed(speed);
}

void cControllerFixture::SetPosition(int64_t ms)
{
    DspCollector::instance()->setTimePosition(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

int64_t cControllerFixture::Position()
{
    const QDateTime t = DspCollector::instance()->timePosition();
    return t.isValid() ? t.toMSecsSinceEpoch() : -1;
}

std::vector<TSeen> cControllerFixture::Pictures() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mPictures;
}

void cControllerFixture::ClearPictures()
{
    std::lock_guard<std::mutex> guard(mLock);
    mPictures.clear();
}

std::vector<ChannelInfo> cControllerFixture::Infos() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mInfos;
}

std::vector<VRCEventList> cControllerFixture::Events() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mEvents;
}

std::vector<VRCMessage> cControllerFixture::Messages() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mMessages;
}

std::vector<TSent> cControllerFixture::Sent() const
{
    std::lock_guard<std::mutex> guard(mLock);
    return mSent;
}

bool cControllerFixture::WaitForPictures(const std::function<bool(const std::vector<TSeen>&)>& condition)
{
    // The condition gets a copy made under the lock and runs with the lock released, so it may
    // itself call Pictures() or the other getters.
    return WaitFor([&] { return condition(Pictures()); });
}

bool cControllerFixture::WaitFor(const std::function<bool()>& condition)
{
    // Events of the test thread are processed between checks, so queued work for the display side
    // goes on during the wait. Gives false if the condition still fails when the time is up.
    return QTest::qWaitFor(condition, ovtest::kPatienceMs);
}

} // namespace controllertest

// Counts in the engine thread, so the number is not read while that thread is changing its
// sources. It needs a running engine thread: the call blocks until that thread answers. The -1
// remains if the call could not be made.
int controllertest::cControllerFixture::SourceCount()
{
    int count = -1;
    QMetaObject::invokeMethod(
        DspCollector::instance(),
        [&] { count = static_cast<cV2Controller*>(DspCollector::instance()->controller())->sourceCount(); },
        Qt::BlockingQueuedConnection);
    return count;
}

/*
 * Carries calls from other threads to the engine controller in the collector's own thread and
 * hands the results back. The operations wrap their work in Computator, so they use mController
 * and mSavedSpeed in one thread; the table of makers, filled from elsewhere, has its own mutex. A
 * controller factory must be set before createController, and that must succeed before channels
 * can be made or playback driven. A channel is made in two steps: the controller makes the engine
 * channel, then the maker for its kind wraps it. deleteController comes last, because it ends the
 * thread's event loop.
 */
#include "viewer/channels/dspcollector.h"

#include "viewer/channels/computator.h"
#include "viewer/channels/dspchannel.h"
#include "viewer/channels/speedcodes.h"
#include "platform/gantry/controller.h"
#include "platform/gantry/debuglog.h"
#include "platform/intake/channel.h"

#include <QMutex>
#include <QThread>

#include <array>

DspCollector* DspCollector::mInstance = nullptr;

namespace {

constexpr int kFirstKind = Channel::Audio;
constexpr int kLastKind = Channel::Patrol;

struct Makers
{
    QMutex lock;
    DspCollector::ControllerFactory controller;
    // Indexed by the kind itself: with kinds 1 to 6 there are seven entries, and entry 0 stays
    // empty.
    std::array<DspCollector::ChannelMaker, kLastKind + 1> channels;
};

// The table is built on first use, so static objects in other files can register makers before
// main, in whatever order they are initialised.
Makers& makers()
{
    static Makers m;
    return m;
}

} // namespace

DspCollector* DspCollector::instance()
{
    // The lock covers both the check and the creation, so two first callers cannot make two
    // collectors. A QObject belongs to the thread that creates it, so the first caller decides
    // where the collector lives unless it is moved.
    static QMutex lock;
    QMutexLocker locker(&lock);
    if (!mInstance)
        mInstance = new DspCollector;
    return mInstance;
}

void DspCollector::setControllerFactory(ControllerFactory factory)
{
    QMutexLocker locker(&makers().lock);
    makers().controller = std::move(factory);
}

void DspCollector::setChannelMaker(int kind, ChannelMaker maker)
{
    // A kind outside the range is ignored, since it would index past the array or into an unused
    // entry.
    if (kind < kFirstKind || kind > kLastKind)
        return;
    QMutexLocker locker(&makers().lock);
    makers().channels[size_t(kind)] = std::move(maker);
}

DspCollector::ChannelMaker DspCollector::channelMaker(int kind)
{
    if (kind < kFirstKind || kind > kLastKind)
        return {};
    QMutexLocker locker(&makers().lock);
    return makers().channels[size_t(kind)];
}

DspCollector::DspCollector()
{
    // Queued connections copy their arguments through the meta-type system, which must know these
    // types first. The static initialiser does this once per process.
    static const bool registered = [] {
        qRegisterMetaType<SourceFolderList>("SourceFolderList");
        qRegisterMetaType<VideoSaving::Params>("VideoSaving::Params");
        registerIntakeMetaTypes();
        return true;
    }();
    (void)registered;
}

DspCollector::~DspCollector()
{
    if (thread() == QThread::currentThread()) {
        deleteController();
    } else if (mController) {
        // Destroyed after its thread ended: nothing can run there any more, so the controller
        // goes here (a cross-thread call would wait for ever).
        mController->shutdown();
        delete mController;
        mController = nullptr;
    }
    // Lets a later instance() make a new collector instead of returning a dangling pointer.
    if (mInstance == this)
        mInstance = nullptr;
}

Controller* DspCollector::controller() const
{
    return mController;
}

bool DspCollector::createController()
{
    return Computator<bool>::call(this, "DspCollector::createController", [this] {
        // A second call keeps the existing controller and its connections and still returns true.
        if (!mController) {
            ControllerFactory factory;
            {
                // The factory is copied under the lock and called after its release, so a slow
                // factory, or one that sets a maker itself, does not block on this mutex.
                QMutexLocker locker(&makers().lock);
                factory = makers().controller;
            }
            mController = factory ? factory() : nullptr;
            if (!mController)
                return false;
            connect(mController, &Controller::foldersFound, this, &DspCollector::foldersFound);
            connect(mController, &Controller::videoSaveStarted, this, &DspCollector::videoSaveStarted);
            connect(mController, &Controller::videoSaveFinished, this, &DspCollector::videoSaveFinished);
            connect(mController, &Controller::videoSaveProgress, this, &DspCollector::videoSaveProgress);
            // Connected after the relay of the same signal, so videoSaveFinished is passed on
            // before resume restores the speed.
            connect(mController, &Controller::videoSaveFinished, this, &DspCollector::resume);
        }
        return true;
    });
}

bool DspCollector::deleteController()
{
    return Computator<bool>::call(this, "DspCollector::deleteController", [this] {
        if (!mController)
            return false;
        // Folder lists found during the shutdown are no longer passed on. The remaining
        // connections end when the controller is deleted.
        disconnect(mController, &Controller::foldersFound, this, &DspCollector::foldersFound);
        mController->shutdown();
        delete mController;
        mController = nullptr;
        // exit only tells the event loop to return, so this lambda still finishes and delivers its
        // result.
        QThread::currentThread()->exit(0);
        return true;
    });
}

bool DspCollector::shutdown()
{
    return Computator<bool>::call(this, "DspCollector::shutdown", [this] {
        if (!mController)
            return false;
        mController->shutdown();
        return true;
    });
}

DspChannel* DspCollector::createChannel(QDomElement element)
{
    // The element is captured by value, but a copied QDomElement still refers to the same document
    // nodes.
    return Computator<DspChannel*>::call(this, "DspCollector::createChannel",
                                         [this, element] { return makeChannel(element); });
}

DspChannel* DspCollector::makeChannel(QDomElement element)
{
    cDebugLog::Write_to_log(QStringLiteral("'%1' in thread 0x%2; create channel '%3'")
                                .arg(QStringLiteral("DspCollector::createChannel"),
                                     QString::number(quintptr(QThread::currentThreadId()), 16),
                                     element.attribute(QStringLiteral("type"))));
    if (!mController)
        return nullptr;
    Channel* engine = mController->createChannel(element);
    if (!engine)
        return nullptr;
    ChannelMaker maker;
    // An engine channel of a kind outside the table leaves the maker empty and is treated like a
    // kind with no maker.
    if (engine->kind >= kFirstKind && engine->kind <= kLastKind) {
        QMutexLocker locker(&makers().lock);
        maker = makers().channels[size_t(engine->kind)];
    }
    DspChannel* made = maker ? maker(engine) : nullptr;
    // Without a display channel nobody would hold the engine channel, so it goes straight back to
    // the controller.
    if (!made)
        mController->deleteChannel(engine);
    return made;
}

bool DspCollector::deleteChannel(DspChannel* channel)
{
    return Computator<bool>::call(this, "DspCollector::deleteChannel", [this, channel] {
        if (!channel)
            return false;
        Channel* engine = channel->channel();
        bool given = false;
        if (mController && engine) {
            mController->deleteChannel(engine);
            given = true;
        }
        // The engine channel is given back first; the display channel is destroyed only when
        // control returns to its event loop, so a slot of it that is still running can finish.
        channel->deleteLater();
        return given;
    });
}

int DspCollector::speed()
{
    return Computator<int>::call(this, "DspCollector::speed",
                                 [this] { return mController ? mController->speed() : 0; });
}

bool DspCollector::setSpeed(int speed)
{
    return Computator<bool>::call(this, "DspCollector::setSpeed", [this, speed] {
        if (!mController)
            return false;
        mController->setSpeed(speed);
        // Sent for each accepted call, even when the speed is the same as before, and also for the
        // pause and the resume around a save.
        emit speedChanged(speed);
        return true;
    });
}

bool DspCollector::isPlaying()
{
    return Computator<bool>::call(this, "DspCollector::isPlaying", [this] {
        return mController && SpeedCode::isPlaying(mController->speed());
    });
}

bool DspCollector::isRight()
{
    return Computator<bool>::call(this, "DspCollector::isRight", [this] {
        return mController && SpeedCode::isRight(mController->speed());
    });
}

bool DspCollector::isLeft()
{
    return Computator<bool>::call(this, "DspCollector::isLeft", [this] {
        return mController && SpeedCode::isLeft(mController->speed());
    });
}

bool DspCollector::isPaused()
{
    return Computator<bool>::call(this, "DspCollector::isPaused", [this] {
        // Without a controller this is true, unlike the other three state queries, which are then
        // false.
        return !mController || SpeedCode::isPaused(mController->speed());
    });
}

QDateTime DspCollector::timePosition()
{
    return Computator<QDateTime>::call(this, "DspCollector::timePosition", [this] {
        return mController ? mController->timePosition() : QDateTime();
    });
}

bool DspCollector::setTimePosition(QDateTime position)
{
    return Computator<bool>::call(this, "DspCollector::setTimePosition", [this, position]() mutable {
        if (!mController)
            return false;
        // Changes the label and not the clock: 14:00 in local time becomes 14:00 UTC, with no
        // shift. The lambda is mutable because it alters its own copy.
        position.setTimeSpec(Qt::UTC);
        mController->setTimePosition(position);
        return true;
    });
}

QStringList DspCollector::diskList() const
{
    return Computator<QStringList>::call(this, "DspCollector::diskList", [this] {
        return mController ? mController->diskList() : QStringList();
    });
}

bool DspCollector::refreshFolderList(const QString& disk)
{
    return Computator<bool>::call(this, "DspCollector::refreshFolderList", [this, disk] {
        if (!mController)
            return false;
        // A true result says only that the request was passed on, not that the disk was found.
        mController->refreshFolderList(disk);
        return true;
    });
}

bool DspCollector::saveVideo(VideoSaving::Params params)
{
    return Computator<bool>::call(this, "DspCollector::saveVideo", [this, params] {
        if (!mController)
            return false;
        // The speed must be read before the pause; otherwise resume would restore Pause.
        mSavedSpeed = speed();
        setSpeed(SpeedCode::Pause);
        mController->saveVideo(params);
        return true;
    });
}

bool DspCollector::cancelVideoSave()
{
    return Computator<bool>::call(this, "DspCollector::cancelVideoSave", [this] {
        if (!mController)
            return false;
        // The speed is not restored here; that waits until the controller emits videoSaveFinished.
        mController->cancelVideoSave();
        return true;
    });
}

bool DspCollector::resume()
{
    setSpeed(mSavedSpeed);
    return true;
}

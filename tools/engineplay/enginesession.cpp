/*
 * Plays sources through the process-wide DspCollector, which is moved to an engine thread, and
 * brings what the engine channels send back to the session's own thread. The constructor wraps the
 * registered channel makers; add() then leaves a listener in mListen, and the wrapper calls it
 * with the new engine channel before the viewer's maker runs. AddVideo and AddInfo supply those
 * listeners. Since the makers and the controller factory are static state of the collector, the
 * destructor has to undo both.
 */
#include "tools/engineplay/enginesession.h"

#include "platform/gantry/brickloader.h"
#include "platform/intake/channel.h"
#include "viewer/channels/dspchannel.h"
#include "viewer/channels/dspcollector.h"
#include "viewer/channels/intakethread.h"
#include "viewer/engine/v2controller.h"

#include <QDateTime>
#include <QSharedPointer>
#include <QWeakPointer>

namespace {

// How long the end of the engine thread is waited for.
constexpr unsigned long kThreadEndMs = 30000;

} // namespace

cEngineSession::cEngineSession() : mThread(std::make_unique<IntakeThread>())
{
    registerIntakeMetaTypes();
    mTemplate.appendChild(mTemplate.createElement(QStringLiteral("WindowContext")));
    // Set before the thread starts, because the controller is made as the engine thread comes up.
    DspCollector::setControllerFactory([] { return new cV2Controller; });
    // The display channels are made as the viewer makes them; the session listens on each engine
    // channel from that moment on (in the engine thread), so nothing it sends before the call
    // that made it returns is missed.
    for (int kind : {int(Channel::Video), int(Channel::Information)}) {
        DspCollector::ChannelMaker viewer = DspCollector::channelMaker(kind);
        // Keeps the maker found here so that the destructor can register it again; the wrapper
        // below captures this and must not stay registered after the session is gone.
        mMakers.emplace_back(kind, viewer);
        DspCollector::setChannelMaker(kind, [this, viewer](Channel* engine) -> DspChannel* {
            if (!viewer)
                return nullptr;
            if (mListen)
                mListen(engine);
            return viewer(engine);
        });
    }
    DspCollector::instance()->moveToThread(mThread.get());
    mThread->start();
    // Returns once the engine thread's loop runs, that is after the controller was made.
    DspCollector::instance()->speed();
}

// The order matters: the channels go back while the bridge and its thread still exist, then the
// controller goes, and the collector is deleted only after the wait for the thread. Putting the
// old makers back also drops the wrappers that point at this session.
cEngineSession::~cEngineSession()
{
    DspCollector* bridge = DspCollector::instance();
    for (DspChannel* channel : mChannels)
        bridge->deleteChannel(channel);
    mChannels.clear();
    if (mThread->isRunning()) {
        bridge->deleteController();
        mThread->wait(kThreadEndMs);
    }
    delete DspCollector::instance();
    DspCollector::setControllerFactory({});
    for (const auto& [kind, maker] : mMakers)
        DspCollector::setChannelMaker(kind, maker);
}

// Appends the channel element to mTemplate, publishes the listener for the length of the
// createChannel call and clears it afterwards, so a later channel cannot pick up an old listener.
// On failure the element is taken out again, which leaves mTemplate with just the channels that
// were made.
DspChannel* cEngineSession::add(const TPlaySource& source, const QString& type, uint32_t channel,
                                const std::function<void(Channel*)>& listen, QString& error)
{
    QDomElement element = mTemplate.createElement(QStringLiteral("Channel"));
    element.setAttribute(QStringLiteral("type"), type);
    source.ApplyTo(element);
    element.setAttribute(QStringLiteral("videochannel"), QString::number(channel));
    element.setAttribute(QStringLiteral("audiochannel"), QStringLiteral("None"));
    element.setAttribute(QStringLiteral("subtitles"), QString());
    mTemplate.documentElement().appendChild(element);
    // Read in the engine thread while the channel is made; the call waits for it.
    mListen = listen;
    DspChannel* made = DspCollector::instance()->createChannel(element);
    mListen = {};
    if (!made) {
        mTemplate.documentElement().removeChild(element);
        // An empty plug-in list would make any source fail, so it is reported by itself instead of
        // blaming the source or the channel.
        if (CBrickLoader::Plugins().empty()) {
            error = QStringLiteral("no brick plug-in in %1").arg(CBrickLoader::PluginFolder());
            return nullptr;
        }
        error = QStringLiteral("the engine makes no %1 channel %2 of %3 (no plug-in takes the source, or "
                               "the recording has no such channel)")
                    .arg(type)
                    .arg(channel)
                    .arg(source.url);
        return nullptr;
    }
    made->setDomElement(element);
    mChannels.push_back(made);
    return made;
}

bool cEngineSession::AddVideo(const TPlaySource& source, uint32_t channel, QString& error)
{
    // The count is raised only after add() succeeds, so a refused channel leaves no gap: adding
    // channels 3 and 7 gives them slots 0 and 1.
    const int slot = mVideoChannels;
    auto listen = [this, channel, slot](Channel* engine) {
        // Taken in the engine thread while the picture is certainly alive; the copy shares its
        // pixels.
        connect(
            engine, &Channel::sigData, this,
            [this, channel, slot](const QVariant& data) {
                // Read first, so that neither the conversion nor the wait in the session's event
                // queue counts towards the arrival time.
                const auto arrived = std::chrono::steady_clock::now();
                if (!data.canConvert<QWeakPointer<QImage>>())
                    return;
                // The signal carries only a weak pointer. The strong reference holds the picture
                // during this call, which is why the connection is direct: a queued one could find
                // the pointer expired.
                const QSharedPointer<QImage> image = data.value<QWeakPointer<QImage>>().toStrongRef();
                if (!image)
                    return;
                TPlayPicture picture;
                picture.channel = channel;
                picture.slot = slot;
                bool ok = false;
                picture.timeMs = image->text(QStringLiteral("ms")).toLongLong(&ok);
                // A missing or unreadable text converts to 0, which would pass for a real time at
                // the start of 1970, hence the -1.
                if (!ok)
                    picture.timeMs = -1;
                picture.image = *image;
                picture.arrived = arrived;
                // Posted with the session as context, so onPicture is read and called in the
                // session's thread, and calls still pending when the session is destroyed are
                // dropped.
                QMetaObject::invokeMethod(
                    this,
                    [this, picture] {
                        if (onPicture)
                            onPicture(picture);
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        // A message travels by value, so unlike the picture it can take the queued connection
        // directly.
        connect(
            engine, &Channel::sigMessage, this,
            [this, channel](const VRCMessage& message) {
                if (onMessage)
                    onMessage(channel, message);
            },
            Qt::QueuedConnection);
    };
    if (!add(source, QStringLiteral("video"), channel, listen, error))
        return false;
    ++mVideoChannels;
    return true;
}

bool cEngineSession::AddInfo(const TPlaySource& source, uint32_t channel, QString& error)
{
    auto listen = [this](Channel* engine) {
        connect(
            engine, &Channel::sigData, this,
            [this](const QVariant& data) {
                // Other data sent through the same signal is ignored.
                if (onInfo && data.canConvert<ChannelInfo>())
                    onInfo(data.value<ChannelInfo>());
            },
            Qt::QueuedConnection);
    };
    return add(source, QStringLiteral("info"), channel, listen, error) != nullptr;
}

void cEngineSession::SetSpeed(int speed)
{
    DspCollector::instance()->setSpeed(speed);
}

void cEngineSession::SetPosition(int64_t ms)
{
    // Built as UTC, so the milliseconds mean the same instant whatever the time zone of the PC.
    DspCollector::instance()->setTimePosition(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

int64_t cEngineSession::Position()
{
    const QDateTime t = DspCollector::instance()->timePosition();
    // An invalid time, meaning there is no position to give, is returned as -1.
    return t.isValid() ? t.toMSecsSinceEpoch() : -1;
}

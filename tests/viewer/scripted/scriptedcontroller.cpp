/*
 * Plays the engine's controller from memory: commands leave a line in the call list through
 * note(), while plain getters leave none. Created channels stay in one list, oldest first, until
 * deleteChannel() or shutdown() removes and deletes them, and lookups by kind search that list.
 * One mutex guards the state shared between the calling threads. Folder and save signals go out
 * with the mutex released, so a directly connected slot may call back into the controller.
 */
#include "tests/viewer/scripted/scriptedcontroller.h"

#include <QDomElement>

namespace {

constexpr int kGpsCamera = 253;

} // namespace

ScriptedController::ScriptedController() : mThread(QThread::currentThread()) {}

ScriptedController::~ScriptedController()
{
    // After an earlier shutdown() the list is already empty, so no channel is deleted twice.
    shutdown();
}

void ScriptedController::note(const QString& line)
{
    QMutexLocker locker(&mLock);
    mCalls << line;
    // One call from another thread clears the flag for good; nothing sets it back.
    if (QThread::currentThread() != mThread)
        mInOwnThread = false;
}

int ScriptedController::speed() const
{
    QMutexLocker locker(&mLock);
    return mSpeed;
}

QDateTime ScriptedController::timePosition() const
{
    QMutexLocker locker(&mLock);
    return mPosition;
}

void ScriptedController::setSpeed(int speed)
{
    // note() takes the same non-recursive mutex, so it must run before the locker is made or the
    // call would deadlock.
    note(QStringLiteral("setSpeed %1").arg(speed));
    QMutexLocker locker(&mLock);
    mSpeed = speed;
}

void ScriptedController::setTimePosition(const QDateTime& position)
{
    note(QStringLiteral("setTimePosition ") + position.toString(Qt::ISODateWithMs));
    QMutexLocker locker(&mLock);
    mPosition = position;
}

int ScriptedController::kindOf(const QDomElement& element)
{
    bool numeric = false;
    // A missing attribute is an empty string, which does not convert, so the type decides; an
    // explicit "0" does convert and is returned as it is.
    const int kind = element.attribute(QStringLiteral("kind")).toInt(&numeric);
    if (numeric)
        return kind;
    static const QHash<QString, int> kinds{
        {QStringLiteral("audio"), Channel::Audio}, {QStringLiteral("video"), Channel::Video},
        {QStringLiteral("event"), Channel::Event}, {QStringLiteral("info"), Channel::Information},
        {QStringLiteral("gps"), Channel::GPS},     {QStringLiteral("patrol"), Channel::Patrol},
    };
    const int byType = kinds.value(element.attribute(QStringLiteral("type")), Channel::Unknown);
    // Only elements typed as video get this check, and a numeric kind has already returned above.
    if (byType == Channel::Video && element.attribute(QStringLiteral("videochannel")).toInt() == kGpsCamera)
        return Channel::GPS;
    return byType;
}

Channel* ScriptedController::createChannel(QDomElement element)
{
    // Noted before the failure check, so a refused creation appears in calls() but not in
    // channelsMade().
    note(QStringLiteral("createChannel ") + element.attribute(QStringLiteral("type")));
    if (element.attribute(QStringLiteral("fail")) == QLatin1String("1"))
        return nullptr;
    const int kind = kindOf(element);
    Channel* made = nullptr;
    if (kind == Channel::Video)
        made = new ScriptedVideoChannel;
    else
        made = new ScriptedChannel(kind);
    QMutexLocker locker(&mLock);
    mChannels << made;
    ++mMade;
    return made;
}

void ScriptedController::deleteChannel(Channel* channel)
{
    // The kind is read before the list is searched, so the pointer must be null, noted as -1, or a
    // channel that is still alive.
    note(QStringLiteral("deleteChannel %1").arg(channel ? channel->kind : -1));
    QMutexLocker locker(&mLock);
    // Null or a channel not in the list is neither deleted nor counted.
    if (!mChannels.removeOne(channel))
        return;
    ++mDeleted;
    delete channel;
}

QStringList ScriptedController::diskList() const
{
    QMutexLocker locker(&mLock);
    return mDisks;
}

void ScriptedController::refreshFolderList(const QString& disk)
{
    note(QStringLiteral("refreshFolderList ") + disk);
    QStringList folders;
    {
        QMutexLocker locker(&mLock);
        // An unknown disk gives an empty list, and the signal is still sent.
        folders = mFolders.value(disk);
    }
    emit foldersFound(SourceFolderList(disk, folders));
}

void ScriptedController::shutdown()
{
    note(QStringLiteral("shutdown"));
    QList<Channel*> left;
    {
        QMutexLocker locker(&mLock);
        // The swap empties the list under the lock, so the channels are deleted after it is
        // released and lookups can no longer return them.
        left.swap(mChannels);
        mDeleted += int(left.size());
    }
    qDeleteAll(left);
}

void ScriptedController::saveVideo(const VideoSaving::Params& params)
{
    note(QStringLiteral("saveVideo ") + params.fileName);
    {
        QMutexLocker locker(&mLock);
        // Stored before the signal, so a slot that asks for lastSave() gets these parameters.
        mLastSave = params;
    }
    emit videoSaveStarted();
}

void ScriptedController::cancelVideoSave()
{
    note(QStringLiteral("cancelVideoSave"));
    // Sent without any progress and whether or not a save was started.
    emit videoSaveFinished();
}

void ScriptedController::slot_AccelerateMe(const QVariant& context)
{
    note(QStringLiteral("accelerate"));
    QMutexLocker locker(&mLock);
    mAcceleration = context;
}

void ScriptedController::setDisks(const QStringList& disks, const QHash<QString, QStringList>& folders)
{
    QMutexLocker locker(&mLock);
    mDisks = disks;
    mFolders = folders;
}

void ScriptedController::finishSave()
{
    emit videoSaveProgress(100);
    emit videoSaveFinished();
}

QStringList ScriptedController::calls() const
{
    QMutexLocker locker(&mLock);
    return mCalls;
}

bool ScriptedController::callsInOwnThread() const
{
    QMutexLocker locker(&mLock);
    return mInOwnThread;
}

QList<Channel*> ScriptedController::channels() const
{
    // Only the pointers are copied; each is good until its channel is deleted.
    QMutexLocker locker(&mLock);
    return mChannels;
}

Channel* ScriptedController::channelOfKind(int kind) const
{
    QMutexLocker locker(&mLock);
    // New channels are appended, so the search from the back meets the newest first.
    for (auto it = mChannels.crbegin(); it != mChannels.crend(); ++it)
        if ((*it)->kind == kind)
            return *it;
    return nullptr;
}

VideoSaving::Params ScriptedController::lastSave() const
{
    QMutexLocker locker(&mLock);
    return mLastSave;
}

QVariant ScriptedController::accelerationContext() const
{
    QMutexLocker locker(&mLock);
    return mAcceleration;
}

int ScriptedController::channelsMade() const
{
    QMutexLocker locker(&mLock);
    return mMade;
}

int ScriptedController::channelsDeleted() const
{
    QMutexLocker locker(&mLock);
    return mDeleted;
}

#pragma once

#include "tests/viewer/scripted/scriptedchannel.h"
#include "platform/gantry/controller.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QThread>

// An engine controller for tests: it makes scripted channels, keeps the playback state it is
// given and writes down every call, together with whether the call came in its own thread.
//
// The kind of a channel comes from the element's "kind" attribute when present (any number, so a
// test can ask for kinds the viewer cannot show), else from its "type": "audio" 1, "video" 2
// ("videochannel" 253 makes GPS), "event" 3, "info" 4, "gps" 5, "patrol" 6, anything else 0.
// "fail"="1" makes createChannel return null.
class ScriptedController : public Controller
{
    Q_OBJECT

public:
    ScriptedController();
    ~ScriptedController() override;

    int speed() const override;
    QDateTime timePosition() const override;
    void setSpeed(int speed) override;
    void setTimePosition(const QDateTime& position) override;
    Channel* createChannel(QDomElement element) override;
    void deleteChannel(Channel* channel) override;
    QStringList diskList() const override;
    void refreshFolderList(const QString& disk) override;
    void shutdown() override;
    void saveVideo(const VideoSaving::Params& params) override;
    void cancelVideoSave() override;
    void slot_AccelerateMe(const QVariant& context) override;

    static int kindOf(const QDomElement& element);

    // ---- the script (any thread)
    void setDisks(const QStringList& disks, const QHash<QString, QStringList>& folders);
    // Ends a running save as the engine would: progress 100, then finished.
    void finishSave();

    // ---- what happened (any thread)
    // One line per call: "setSpeed 3", "setTimePosition <ISO date, UTC>", "createChannel <type>",
    // "deleteChannel <kind>", "refreshFolderList <disk>", "shutdown", "saveVideo <file>",
    // "cancelVideoSave", "accelerate".
    QStringList calls() const;
    // False once any call came from another thread than the controller's.
    bool callsInOwnThread() const;
    QList<Channel*> channels() const;
    // The newest channel of a kind, null when none lives.
    Channel* channelOfKind(int kind) const;
    template <class T>
    T* channelAs(int kind) const { return dynamic_cast<T*>(channelOfKind(kind)); }
    VideoSaving::Params lastSave() const;
    QVariant accelerationContext() const;
    // How many channels were made and deleted so far (deleted ones by deleteChannel or shutdown).
    int channelsMade() const;
    int channelsDeleted() const;

private:
    void note(const QString& line);

    mutable QMutex mLock;
    QThread* mThread;
    bool mInOwnThread = true;
    int mSpeed = 0;
    QDateTime mPosition;
    QStringList mCalls;
    QList<Channel*> mChannels;
    QStringList mDisks;
    QHash<QString, QStringList> mFolders;
    VideoSaving::Params mLastSave;
    QVariant mAcceleration;
    int mMade = 0;
    int mDeleted = 0;
};

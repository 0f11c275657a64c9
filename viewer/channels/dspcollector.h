#pragma once

#include "viewer/ovfront_export.h"
#include "platform/gantry/sourcefolderlist.h"
#include "platform/gantry/videosavingparams.h"

#include <QDateTime>
#include <QDomElement>
#include <QObject>
#include <QStringList>

#include <functional>

class Channel;
class Controller;
class DspChannel;

// The bridge between the viewer and the engine controller. It lives in the engine thread, owns
// the controller, creates and deletes the display channels and offers the playback state, the
// disk list and fragment saving. Every public operation may be called from any thread and runs in
// the engine thread. Without a controller an operation does nothing and returns false, 0, null
// or an empty value.
class OVFRONT_EXPORT DspCollector : public QObject
{
    Q_OBJECT

public:
    using ControllerFactory = std::function<Controller*()>;
    // Wraps an engine channel of one kind in a display channel (made in the engine thread).
    using ChannelMaker = std::function<DspChannel*(Channel*)>;

    static DspCollector* instance();

    // Makes the controllers of createController: the engine's own once it is linked in, a
    // scripted one in tests. Set before the engine thread starts.
    static void setControllerFactory(ControllerFactory factory);
    // The display channel made for an engine channel of `kind` (1 audio to 6 patrol); an empty
    // maker leaves that kind unshown. Each kind's channel registers itself; tests may replace one.
    static void setChannelMaker(int kind, ChannelMaker maker);
    static ChannelMaker channelMaker(int kind);

    ~DspCollector() override;

    // Read directly, in any thread.
    Controller* controller() const;

    bool createController();
    // Ends the engine thread's event loop: no cross-thread call may follow.
    bool deleteController();
    bool shutdown();
    DspChannel* createChannel(QDomElement element);
    // Deletes the display channel later in the engine thread in every case; false when there is
    // no controller or no engine channel to give back.
    bool deleteChannel(DspChannel* channel);

    int speed();
    bool setSpeed(int speed);
    bool isPlaying();
    bool isRight();
    bool isLeft();
    bool isPaused();
    QDateTime timePosition();
    // The clock fields are taken as UTC as they stand.
    bool setTimePosition(QDateTime position);
    QStringList diskList() const;
    bool refreshFolderList(const QString& disk);
    // Stops playback and starts saving; the speed comes back when saving ends.
    bool saveVideo(VideoSaving::Params params);
    bool cancelVideoSave();

signals:
    void speedChanged(int speed);
    void foldersFound(const SourceFolderList& folders);
    void videoSaveProgress(int percent);
    void videoSaveStarted();
    void videoSaveFinished();

private slots:
    bool resume();

private:
    DspCollector();
    DspChannel* makeChannel(QDomElement element);

    Controller* mController = nullptr;
    int mSavedSpeed = 0;

    static DspCollector* mInstance;
};

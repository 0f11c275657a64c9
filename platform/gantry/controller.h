#pragma once

#include "platform/gantry/export.h"
#include "platform/gantry/sourcefolderlist.h"
#include "platform/gantry/videosavingparams.h"
#include "platform/diduda/brick.h"

#include <QDateTime>
#include <QDomElement>
#include <QObject>
#include <QStringList>
#include <QVariant>

class Channel;

// The engine controller: turns the channel elements of a template into engine channels and
// drives their playback. It lives in the engine thread and is called only there. As a brick it
// owns the chains of its sources.
class GANTRY_EXPORT Controller : public QObject, public CBrick
{
    Q_OBJECT

public:
    explicit Controller(QObject* parent = nullptr);
    ~Controller() override;

    // The current speed code and play position.
    virtual int speed() const = 0;
    virtual QDateTime timePosition() const = 0;
    virtual void setSpeed(int speed) = 0;
    // The position comes in UTC.
    virtual void setTimePosition(const QDateTime& position) = 0;
    // A new engine channel for the element (the template's own node), owned by the controller;
    // null when none can be made. Its kind is valid at once.
    virtual Channel* createChannel(QDomElement element) = 0;
    // Stops and destroys a channel made by createChannel.
    virtual void deleteChannel(Channel* channel) = 0;
    // The recorder disks that can be read.
    virtual QStringList diskList() const = 0;
    // The folders of one disk come later on foldersFound.
    virtual void refreshFolderList(const QString& disk) = 0;
    // Stops every source and channel; the controller is deleted right after.
    virtual void shutdown() = 0;
    virtual void saveVideo(const VideoSaving::Params& params) = 0;
    // A running save stops; videoSaveFinished follows.
    virtual void cancelVideoSave() = 0;

public slots:
    // The drawing engine's hardware-acceleration context, for hardware video decoding.
    virtual void slot_AccelerateMe(const QVariant& context);

signals:
    void foldersFound(const SourceFolderList& folders);
    void videoSaveStarted();
    void videoSaveProgress(int percent);
    void videoSaveFinished();
};

#pragma once

#include "viewer/ovfront_export.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class AudioPlayer;

// The viewer's one sound thread: runs its own event loop and owns the audio player, the OpenAL
// player or the SDL player as the setting "audioOutput" says. The player follows the playback
// speed and plays only at normal forward speed and live.
class OVFRONT_EXPORT AudioPlayerThread : public QThread
{
    Q_OBJECT

public:
    explicit AudioPlayerThread(QObject* parent = nullptr);
    // Ends the thread's loop, waits for it and deletes a player that still exists.
    ~AudioPlayerThread() override;

    // Starts the thread with high priority.
    void start();
    // Waits until the player exists and returns it; null once the thread has ended without one.
    AudioPlayer* player();

    // Whether a speed code lets sound be heard.
    static bool audible(int speed);

public slots:
    void onSpeedChanged(int speed);

protected:
    void run() override;
    // Makes the player named by the setting, in the calling thread and without a parent.
    virtual AudioPlayer* makePlayer();

private:
    QMutex mLock;
    QWaitCondition mMade;
    AudioPlayer* mPlayer = nullptr;
    bool mRan = false;
};

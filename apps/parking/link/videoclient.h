#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// The snapshot thread of one device slot: fetches the recorder's current camera picture at a
// fixed period and tells its parent (the on-line page) by VideoEvent.
class VideoClient : public QThread
{
    Q_OBJECT
public:
    static constexpr int kFetchTimeoutMs = 2000;
    static constexpr int kNoPictureMs = 5000;

    explicit VideoClient(QObject* parent = nullptr);
    ~VideoClient() override;

    void setHost(const QString& address);
    QString host() const;
    void setSlot(int slot);
    void stop();

protected:
    void run() override;

private:
    bool stopRequested() const;
    void post(QEvent* event);
    // Sleeps up to ms unless a stop is requested; true when one is.
    bool pauseFor(int ms);

    mutable QMutex mLock;
    QWaitCondition mWake;
    QString mHost;
    int mSlot = -1;
    bool mStop = false;
};

#pragma once

#include "apps/parking/link/tcpclient.h"
#include "apps/parking/link/threadrun.h"

#include <QString>

#include <memory>
#include <vector>

class OnLineEvent;
class OnLineRecord;
class OnlinePictureLoader;
class StopSignal;

// The on-line link of one device slot: connects to the recorder's parking port, keeps the
// connection alive, reads the 192-byte pass records, fetches each photo and reports to its
// parent (the on-line page) by posted events.
class OnlineClient : public TcpClient
{
    Q_OBJECT
public:
    explicit OnlineClient(QObject* parent = nullptr);
    // Stops the run, then the photo retries, and waits for all of them.
    ~OnlineClient() override;

    void setSlot(int slot);
    int slot() const;
    // Photo retries still running or not yet collected.
    int pendingLoaders() const;

public slots:
    void onLoaderFinished();

protected:
    void run() override;

private:
    using Loader = ThreadRun<OnlinePictureLoader, QString, OnLineEvent*>;
    struct Retry
    {
        std::unique_ptr<OnlinePictureLoader> loader;
        std::unique_ptr<Loader> worker;
    };

    bool connectLink(int slot, int timeoutMs);
    // Waits until a whole record is buffered, sending keep-alives; false when none is.
    bool waitRecord(int slot, int& keepAlive);
    void handleRecord(const OnLineRecord& record, int slot, const QString& deviceId);
    void startRetry(const OnLineRecord& record, const QString& localPhoto, const QString& deviceId);
    void post(QEvent* event);

    int mSlot = -1;
    bool mHealthy = false;       // link thread only: the current connection has worked
    std::vector<Retry> mRetries; // guarded by mLock
    std::shared_ptr<StopSignal> mRetryStop;
};

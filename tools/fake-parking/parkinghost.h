#pragma once

#include "tools/fake-parking/fakeparking.h"

#include <QThread>

#include <functional>
#include <memory>

class OnLineRecord;

// A simulated parking recorder in a thread of its own, for tests in one process with the client.
class cFakeParkingHost
{
public:
    cFakeParkingHost() = default;
    ~cFakeParkingHost();
    cFakeParkingHost(const cFakeParkingHost&) = delete;
    cFakeParkingHost& operator=(const cFakeParkingHost&) = delete;

    bool start(const cFakeParking::TConfig& config, QString* error = nullptr);
    // Closes every connection and ends the thread.
    void stop();

    quint16 parkingPort() const { return mParkingPort; }
    quint16 filePort() const { return mFilePort; }
    QString address() const { return mAddress; }

    cFakeParking::TStats stats() const;
    void setFaults(const TParkingFaults& faults);
    void sendPass(const OnLineRecord& record, const QByteArray& photo, int photoDelayMs = 0);
    QString photoPathFor(const OnLineRecord& record) const;
    void putFile(const QString& path, const QByteArray& bytes);
    std::optional<QByteArray> file(const QString& path) const;

    // Waits (keeping the calling thread's events flowing) until the statistics satisfy ready.
    bool waitFor(const std::function<bool(const cFakeParking::TStats&)>& ready, int timeoutMs = 20000) const;

private:
    std::unique_ptr<QThread> mThread;
    cFakeParking* mParking = nullptr; // lives in mThread
    quint16 mParkingPort = 0;
    quint16 mFilePort = 0;
    QString mAddress;
};

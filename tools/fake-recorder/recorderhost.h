#pragma once

#include "tools/fake-recorder/fakerecorder.h"

#include <QString>
#include <QThread>

#include <functional>
#include <memory>

// A simulated recorder running in a thread of its own, for tests and benchmarks in one process
// with the readers.
class cFakeRecorderHost
{
public:
    cFakeRecorderHost() = default;
    ~cFakeRecorderHost();
    cFakeRecorderHost(const cFakeRecorderHost&) = delete;
    cFakeRecorderHost& operator=(const cFakeRecorderHost&) = delete;

    bool start(const cFakeRecorder::TConfig& config, QString* error = nullptr);
    // Closes every connection and ends the thread.
    void stop();

    quint16 port() const { return mPort; }
    // "address:port", as a reader's configuration names it.
    QString endpoint() const;
    cFakeRecorder::TStats stats() const;
    void setFaults(const TRecorderFaults& faults);
    // The served archive; it does not change once started.
    const cRecorderArchive& archive() const { return mRecorder->archive(); }

    // Waits (keeping the calling thread's events flowing) until the statistics satisfy `ready`.
    bool waitFor(const std::function<bool(const cFakeRecorder::TStats&)>& ready, int timeoutMs = 20000) const;

private:
    std::unique_ptr<QThread> mThread;
    cFakeRecorder* mRecorder = nullptr; // lives in mThread
    quint16 mPort = 0;
    QString mAddress;
};

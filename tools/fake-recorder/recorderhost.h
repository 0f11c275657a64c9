#pragma once

#include "tools/common/simulatorhost.h"
#include "tools/fake-recorder/fakerecorder.h"

// A simulated recorder running in a thread of its own, for tests and benchmarks in one process
// with the readers.
class cFakeRecorderHost : public cSimulatorHost<cFakeRecorder, TRecorderFaults>
{
public:
    bool start(const cFakeRecorder::TConfig& config, QString* error = nullptr);

    // The port served; kept after a stop, so a test can start a recorder on it again.
    quint16 port() const { return mPort; }
    // "address:port", as a reader's configuration names it.
    QString endpoint() const;
    // The served archive; it does not change once started.
    const cRecorderArchive& archive() const { return sim()->archive(); }

private:
    quint16 mPort = 0;
};

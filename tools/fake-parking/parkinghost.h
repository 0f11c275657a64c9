#pragma once

#include "tools/common/simulatorhost.h"
#include "tools/fake-parking/fakeparking.h"

#include <optional>

class OnLineRecord;

// A simulated parking recorder in a thread of its own, for tests in one process with the client.
class cFakeParkingHost : public cSimulatorHost<cFakeParking, TParkingFaults>
{
public:
    bool start(const cFakeParking::TConfig& config, QString* error = nullptr);

    // The ports served; kept after a stop, so a test can start a recorder on them again.
    quint16 parkingPort() const { return mParkingPort; }
    quint16 filePort() const { return mFilePort; }

    void sendPass(const OnLineRecord& record, const QByteArray& photo, int photoDelayMs = 0);
    QString photoPathFor(const OnLineRecord& record) const;
    void putFile(const QString& path, const QByteArray& bytes);
    std::optional<QByteArray> file(const QString& path) const;

private:
    quint16 mParkingPort = 0;
    quint16 mFilePort = 0;
};

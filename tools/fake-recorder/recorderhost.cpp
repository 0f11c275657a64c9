/*
 * Adds the served port to the threaded host, noting it once the base start has succeeded.
 */
#include "tools/fake-recorder/recorderhost.h"

QString cFakeRecorderHost::endpoint() const
{
    return QStringLiteral("%1:%2").arg(address()).arg(port());
}

bool cFakeRecorderHost::start(const cFakeRecorder::TConfig& config, QString* error)
{
    if (!cSimulatorHost::start(config, error))
        return false;
    // Asked of the recorder, as a configured port of 0 means any free one.
    mPort = sim()->port();
    return true;
}

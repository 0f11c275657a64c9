/*
 * Sends a single byte over a fresh TCP connection with blocking socket calls, so the calling
 * thread needs no event loop.
 */
#include "apps/parking/link/parkingcommand.h"

#include "apps/parking/settings/parkingsettings.h"

#include <QTcpSocket>

namespace parkingcommand {

bool send(const QString& address, char command, QString* error, int timeoutMs)
{
    Settings* settings = Settings::instance();
    QTcpSocket socket;
    socket.connectToHost(address, quint16(settings ? settings->parkingPort() : 3333), QIODevice::ReadWrite);
    if (!socket.waitForConnected(timeoutMs)) {
        if (error)
            *error = socket.errorString();
        return false;
    }
    // write() takes the byte into the socket's buffer; the loop below pushes it out, and success
    // requires that buffer to be empty. timeoutMs bounds each wait separately, not the whole call.
    bool ok = socket.write(&command, 1) == 1;
    if (ok) {
        while (socket.bytesToWrite() > 0 && socket.state() == QAbstractSocket::ConnectedState)
            if (!socket.waitForBytesWritten(timeoutMs))
                break;
        ok = socket.bytesToWrite() == 0;
    }
    // Read before the disconnect below, which could replace the error text.
    if (!ok && error)
        *error = socket.errorString();
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return ok;
}

} // namespace parkingcommand

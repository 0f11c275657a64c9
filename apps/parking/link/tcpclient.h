#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <memory>

class QTcpSocket;

// The thread of a stream link to a recorder: the address, the reconnect, connected and stop
// flags under one lock, and the stream socket, which the thread creates and uses alone.
class TcpClient : public QThread
{
    Q_OBJECT
public:
    explicit TcpClient(QObject* parent = nullptr);
    // Asks the run to stop and waits for it.
    ~TcpClient() override;

    // A non-empty address also withdraws an earlier stop request: selecting a device means it
    // shall run, even when the previous run has not ended yet.
    void setHost(const QString& address);
    QString host() const;
    bool isConnected() const;
    void stop();

public slots:
    void connected();
    // Posts the link state to the parent. It never withdraws a stop request.
    void disconnected();

protected:
    bool stopRequested() const;
    bool reconnectRequested() const;
    bool takeReconnect();
    void requestReconnect();
    // Waits up to ms, less when a stop or a reconnect is requested; true when one was.
    bool pauseFor(int ms);
    // Stops the run and waits for it; derived destructors call it before their members go.
    void finish();

    QTcpSocket* socket() const { return mSocket.get(); }
    void makeSocket();
    void dropSocket();
    // Aborts without the disconnect notification.
    void abortQuietly();

    mutable QMutex mLock;

private:
    QWaitCondition mWake;
    QString mHost;
    bool mReconnect = false;
    bool mConnected = false;
    bool mStop = false;
    bool mMuted = false; // link thread only
    std::unique_ptr<QTcpSocket> mSocket;
};

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// Asks one recorder whether it answers: connects, sends the service selector and the login
// text, and reads the login answer. The probe deletes itself after finished().
class cRecorderProbe : public QObject
{
    Q_OBJECT
public:
    enum Result
    {
        NoAnswer = 0,
        Accepted = 1,
        Refused = 2
    };

    cRecorderProbe(const QString& address, const QByteArray& login, const QByteArray& digest, int timeoutMs,
                   QObject* parent = nullptr);
    void start();

signals:
    void finished(int result);

private:
    void onConnected();
    void onReadyRead();
    void finish(Result result);

    QString mAddress;
    QByteArray mLoginText;
    QByteArray mAnswer;
    QTcpSocket* mSocket;
    QTimer* mTimer;
    bool mDone = false;
};

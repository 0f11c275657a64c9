#pragma once

#include <QByteArray>
#include <QList>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>

class QTcpServer;

// A recorder whose answers a test writes: each connection's selector and login are read, then
// `login` gives the login answer and `answer` the bytes for each command line (empty: none).
// Connections are numbered from 0 in the order they come. Runs in a thread of its own.
class cScriptedRecorder
{
public:
    struct TCommand
    {
        int connection;
        int selector;
        QByteArray line;
    };
    struct TReply
    {
        QByteArray bytes;
        bool close = false; // close the connection after the bytes
    };
    using tLogin = std::function<TReply(int connection, int selector)>;
    using tAnswer = std::function<TReply(int connection, int selector, const QByteArray& line)>;

    cScriptedRecorder(tLogin login, tAnswer answer);
    ~cScriptedRecorder();

    quint16 port() const { return mPort; }
    QString endpoint() const;
    int connections() const;
    int open() const;
    QList<TCommand> commands() const;

private:
    struct TState;
    std::unique_ptr<QThread> mThread;
    QTcpServer* mServer = nullptr; // lives in mThread
    std::shared_ptr<TState> mState;
    quint16 mPort = 0;
};

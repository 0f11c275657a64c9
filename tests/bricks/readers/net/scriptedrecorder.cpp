/*
 * Plays a recorder whose replies come from two callbacks, one for the login and one for each
 * command line after it. The TCP server and its sockets live on a thread of their own, and the
 * callbacks run there as well. Each connection sends a selector byte, then its login, then lines
 * ending in CRLF. Counters and received commands sit in a shared state behind a mutex, from which
 * the test thread takes copies.
 */
#include "tests/bricks/readers/net/scriptedrecorder.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

struct cScriptedRecorder::TState
{
    // Both callbacks are set before the server exists and are called without the mutex, so they
    // may themselves use connections(), open() or commands().
    tLogin login;
    tAnswer answer;
    mutable std::mutex mutex;
    int connections = 0;
    int open = 0;
    QList<TCommand> commands;
};

cScriptedRecorder::cScriptedRecorder(tLogin login, tAnswer answer) : mState(std::make_shared<TState>())
{
    mState->login = std::move(login);
    mState->answer = std::move(answer);
    mThread = std::make_unique<QThread>();
    // The thread must be running before the blocking call below, which would otherwise wait
    // forever for an event loop.
    mThread->start();
    auto state = mState;
    auto* server = new QTcpServer;
    server->moveToThread(mThread.get());
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server,
        [server, state, &port] {
            // Port 0 lets the system pick a free port. The blocking call keeps the local port
            // variable alive until it has been filled in.
            server->listen(QHostAddress(QStringLiteral("127.0.0.2")), 0);
            port = server->serverPort();
            QObject::connect(server, &QTcpServer::newConnection, server, [server, state] {
                while (QTcpSocket* s = server->nextPendingConnection()) {
                    int number;
                    {
                        std::lock_guard lock(state->mutex);
                        // Connections are numbered from 0 in the order they are taken, so a
                        // callback can treat the first one differently from a retry.
                        number = state->connections++;
                        ++state->open;
                    }
                    auto buffer = std::make_shared<QByteArray>();
                    auto selector = std::make_shared<int>(-1);
                    auto loggedIn = std::make_shared<bool>(false);
                    QObject::connect(s, &QTcpSocket::disconnected, s, [s, state] {
                        {
                            std::lock_guard lock(state->mutex);
                            --state->open;
                        }
                        s->deleteLater();
                    });
                    QObject::connect(
                        s, &QTcpSocket::readyRead, s, [s, state, number, buffer, selector, loggedIn] {
                            *buffer += s->readAll();
                            // The first byte is the selector, and -1 means it has not come yet.
                            // The cast to uint8_t keeps a byte such as 0xFF at 255 instead of -1.
                            if (*selector < 0 && !buffer->isEmpty()) {
                                *selector = uint8_t(buffer->at(0));
                                buffer->remove(0, 1);
                            }
                            if (!*loggedIn) {
                                // The login is complete once the PASS line has its own CRLF. In
                                // "LOGIN=a\r\nPASS=b\r\n" pass is 7, the search goes on from 14,
                                // end is 15 and 17 bytes are removed. Anything behind them is
                                // handled as commands below.
                                const qsizetype pass = buffer->indexOf("\r\nPASS=");
                                const qsizetype end = pass < 0 ? -1 : buffer->indexOf("\r\n", pass + 7);
                                if (end < 0)
                                    return;
                                buffer->remove(0, end + 2);
                                *loggedIn = true;
                                const TReply reply = state->login(number, *selector);
                                s->write(reply.bytes);
                                if (reply.close) {
                                    s->disconnectFromHost();
                                    return;
                                }
                            }
                            qsizetype lf;
                            // Only whole lines are taken; an unfinished tail waits in the buffer
                            // for the next read.
                            while ((lf = buffer->indexOf("\r\n")) >= 0) {
                                const QByteArray line = buffer->left(lf);
                                buffer->remove(0, lf + 2);
                                {
                                    // The command is stored before its answer is written, so a
                                    // client that has the answer can count on finding it in
                                    // commands().
                                    std::lock_guard lock(state->mutex);
                                    state->commands.append({number, *selector, line});
                                }
                                const TReply reply = state->answer(number, *selector, line);
                                if (!reply.bytes.isEmpty())
                                    s->write(reply.bytes);
                                if (reply.close) {
                                    s->disconnectFromHost();
                                    return;
                                }
                            }
                        });
                }
            });
        },
        Qt::BlockingQueuedConnection);
    mServer = server;
    mPort = port;
}

cScriptedRecorder::~cScriptedRecorder()
{
    // Sockets and server must be deleted on their own thread. The destructor cannot run on that
    // thread, for instance from a callback, as the blocking call would wait for itself.
    QMetaObject::invokeMethod(
        mServer,
        [server = mServer] {
            // Cutting the connections first keeps the handlers from running while the server
            // deletes its sockets.
            for (QTcpSocket* s : server->findChildren<QTcpSocket*>())
                QObject::disconnect(s, nullptr, nullptr, nullptr);
            delete server;
        },
        Qt::BlockingQueuedConnection);
    // The event loop ends only after the deletion it had to carry out, and a QThread must have
    // finished before it is destroyed.
    mThread->quit();
    mThread->wait();
}

QString cScriptedRecorder::endpoint() const
{
    return QStringLiteral("127.0.0.2:%1").arg(mPort);
}

int cScriptedRecorder::connections() const
{
    std::lock_guard lock(mState->mutex);
    return mState->connections;
}

int cScriptedRecorder::open() const
{
    std::lock_guard lock(mState->mutex);
    return mState->open;
}

QList<cScriptedRecorder::TCommand> cScriptedRecorder::commands() const
{
    std::lock_guard lock(mState->mutex);
    return mState->commands;
}

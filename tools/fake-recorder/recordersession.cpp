/*
 * Takes one connection from its first byte to its end. Bytes collect in mBuffer while the selector
 * and the login are read, since TCP may split or join them anywhere; after an accepted login the
 * service gets each read directly. A refused login leaves the stage as it is, so the client can
 * try again on the same connection. The session is a child of the recorder and deletes itself when
 * its socket disconnects.
 */
#include "tools/fake-recorder/recordersession.h"

#include "tools/fake-recorder/fakerecorder.h"
#include "tools/fake-recorder/service.h"

#include <QTcpSocket>

namespace {
const QByteArray kAccepted = "LENGTH=16\r\nKARN_ANSWER=OK\r\n";
const QByteArray kRefused = "LENGTH=19\r\nKARN_ANSWER=ERROR\r\n";
} // namespace

cRecorderSession::cRecorderSession(QTcpSocket* socket, cFakeRecorder* recorder)
    : QObject(recorder), mSocket(socket), mRecorder(recorder)
{
    mSocket->setParent(this);
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    mWriter = new cAnswerWriter(mSocket, mRecorder, this);
    connect(mSocket, &QTcpSocket::readyRead, this, &cRecorderSession::onReadyRead);
    // Deferred because the signal comes from the socket, a child of the session: deleting at once
    // would destroy the sender in the middle of its own signal.
    connect(mSocket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    mRecorder->sessionOpened();
}

cRecorderSession::~cRecorderSession()
{
    // The service holds a reference to this session, so it goes first, while the writer and the
    // socket still exist.
    mService.reset();
    mRecorder->sessionClosed();
}

void cRecorderSession::answer(const QByteArray& bytes, cAnswerWriter::eKind kind)
{
    mWriter->write(bytes, kind);
}

void cRecorderSession::answerEndless(const QByteArray& bytes, const QByteArray& filler)
{
    mWriter->writeEndless(bytes, filler, cAnswerWriter::eKind::Answer);
}

void cRecorderSession::note(const QString& line)
{
    mRecorder->note(QStringLiteral("[selector %1] %2").arg(mSelector).arg(line));
}

void cRecorderSession::close()
{
    // Data still waiting in the socket is written before the connection closes.
    mSocket->disconnectFromHost();
}

void cRecorderSession::onReadyRead()
{
    const QByteArray bytes = mSocket->readAll();
    if (mStage == eStage::Service) {
        mService->onBytes(bytes);
        return;
    }
    mBuffer += bytes;
    if (mStage == eStage::Selector && !mBuffer.isEmpty()) {
        mSelector = uint8_t(mBuffer[0]);
        mBuffer.remove(0, 1);
        if (!mRecorder->hasService(mSelector)) {
            note("no such service; connection closed");
            close();
            return;
        }
        mStage = eStage::Login;
    }
    // Not an else: the login may have come in the same read as the selector byte.
    if (mStage == eStage::Login)
        onLoginBytes();
}

void cRecorderSession::onLoginBytes()
{
    // After a refusal a client may write its selector byte again before the next login.
    if (mRefused && !mBuffer.isEmpty() && uint8_t(mBuffer[0]) < 0x20) {
        mBuffer.remove(0, 1);
        mRecorder->noteReselected();
    }
    // "LOGIN=" is six bytes long; with fewer, it is too early to judge.
    if (mBuffer.size() >= 6 && !mBuffer.startsWith("LOGIN=")) {
        note("no login text; connection closed");
        close();
        return;
    }
    const qsizetype pass = mBuffer.indexOf("\r\nPASS=");
    const qsizetype end = pass < 0 ? -1 : mBuffer.indexOf("\r\n", pass + 7);
    if (end < 0) {
        // The limit applies only while the login is incomplete; a complete one is handled whatever
        // its length.
        if (mBuffer.size() > kMaxLogin) {
            note("login text over 1024 bytes; connection closed");
            close();
        }
        return;
    }
    const QString login = QString::fromUtf8(mBuffer.mid(6, pass - 6));
    // The 7 is the length of "\r\nPASS=". In "LOGIN=ab\r\nPASS=cd\r\n" pass is 8 and end is 17, so
    // the login is 2 bytes from 6 and the digest 2 bytes from 15.
    const QString digest = QString::fromUtf8(mBuffer.mid(pass + 7, end - pass - 7));
    QByteArray rest = mBuffer.mid(end + 2);
    mBuffer.clear();
    // Garbage in place of the answer leaves the connection in its login, as a refusal does.
    const QByteArray garbage = mRecorder->takeLoginGarbage();
    // With garbage to send, the login is not checked at all, so even a right one fails.
    if (!garbage.isEmpty() || !mRecorder->checkLogin(login, digest)) {
        mRefused = true;
        note(QStringLiteral("login of \"%1\" %2").arg(login, garbage.isEmpty() ? "refused" : "answered with garbage"));
        answer(garbage.isEmpty() ? kRefused : garbage, cAnswerWriter::eKind::Login);
        mBuffer = rest;
        // The next attempt may already be here, and no further readyRead would announce it.
        if (!mBuffer.isEmpty())
            onLoginBytes();
        return;
    }
    note(QStringLiteral("login of \"%1\" accepted").arg(login));
    answer(kAccepted, cAnswerWriter::eKind::Login);
    mStage = eStage::Service;
    mService = mRecorder->makeService(mSelector, *this);
    // Called after the acceptance has been handed to the writer, so the service's first output
    // follows it. Bytes that came behind the login are passed on only afterwards, once the service
    // is set up.
    mService->onLoggedIn();
    if (!rest.isEmpty())
        mService->onBytes(rest);
}

/*
 * Joins a client's socket, the recorder and one service. The service is given the session by
 * reference and sends, logs and reaches the recorder through it, while the session's stage decides
 * whether incoming bytes are login text or the service's.
 */
#pragma once

#include "tools/fake-recorder/answerwriter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class QTcpSocket;
class cFakeRecorder;
class cRecorderService;

// One client connection: the selector byte, the login exchange, then the chosen service.
class cRecorderSession : public QObject
{
    Q_OBJECT
public:
    // Becomes the parent of the socket, which is then deleted with the session.
    cRecorderSession(QTcpSocket* socket, cFakeRecorder* recorder);
    ~cRecorderSession() override;

    cFakeRecorder& recorder() { return *mRecorder; }
    cAnswerWriter& writer() { return *mWriter; }
    uint8_t selector() const { return mSelector; }

    void answer(const QByteArray& bytes, cAnswerWriter::eKind kind = cAnswerWriter::eKind::Answer);
    // The bytes, then `filler` for ever (a flooding recorder).
    void answerEndless(const QByteArray& bytes, const QByteArray& filler);
    void note(const QString& line);
    void close();

    static constexpr qsizetype kMaxLogin = 1024;

private:
    // Moves forward only; a refusal stays in Login.
    enum class eStage
    {
        Selector,
        Login,
        Service,
    };

    void onReadyRead();
    void onLoginBytes();

    QTcpSocket* mSocket;
    cFakeRecorder* mRecorder;
    cAnswerWriter* mWriter;
    // Null until a login is accepted, so it may be used only in the Service stage.
    std::unique_ptr<cRecorderService> mService;
    eStage mStage = eStage::Selector;
    uint8_t mSelector = 0;
    bool mRefused = false;
    // Unread selector and login bytes; left empty once the service runs.
    QByteArray mBuffer;
};

#pragma once

#include "tools/fake-recorder/faults.h"

#include <QByteArray>
#include <QObject>

#include <deque>

class QTcpSocket;
class cFakeRecorder;

// Writes a session's answers in order, with the recorder's faults: a wait before each answer,
// writes cut into small pieces, archive answers that stall or close the connection part-way.
class cAnswerWriter : public QObject
{
    Q_OBJECT
public:
    enum class eKind
    {
        Login,   // login answers: only split
        Answer,  // service answers: slowed and split
        Archive, // archive bytes: also stalled or cut off
        Stream,  // live bytes: only split
    };

    cAnswerWriter(QTcpSocket* socket, cFakeRecorder* recorder, QObject* parent = nullptr);

    void write(const QByteArray& bytes, eKind kind);
    // After the bytes, `filler` again and again for as long as the connection takes it.
    void writeEndless(const QByteArray& bytes, const QByteArray& filler, eKind kind);
    // Bytes waiting here and in the socket.
    qint64 backlog() const;
    bool stalled() const { return mStalled; }

signals:
    void drained();

private:
    struct TItem
    {
        QByteArray bytes;
        eKind kind;
        bool delayed = false;
        qsizetype cut = -1;      // stop after this many bytes
        bool closeAtCut = false; // and close (else fall silent)
        QByteArray filler;       // written for ever after the bytes
    };

    void pump();
    void schedule(int ms);

    QTcpSocket* mSocket;
    cFakeRecorder* mRecorder;
    std::deque<TItem> mItems;
    qsizetype mSent = 0; // of the first item
    bool mScheduled = false;
    bool mStalled = false;
    bool mEndless = false; // the first item writes its filler for ever
};

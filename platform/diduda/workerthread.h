#pragma once

#include "platform/diduda/export.h"

#include <QObject>
#include <QThread>

#include <memory>

class cReceiverAnchor;

// Serves the queues of the bricks whose configuration names it (word 0). It is a QObject living
// in one thread, whose Qt event loop serves the queues, so QTimers and queued slots of bricks
// work in brick threads. A receiver built directly lives in the building thread (for example
// the GUI thread); cWorkerThread gives one with a thread of its own.
class DIDUDA_EXPORT cWorkerThreadReceiver : public QObject
{
    Q_OBJECT
public:
    explicit cWorkerThreadReceiver(QObject* parent = nullptr);
    ~cWorkerThreadReceiver() override;

    // Waits until this receiver's thread has nothing left to do (all its queues served), or the
    // time runs out (-1: no limit). Called on the receiver's own thread it serves what is waiting.
    bool Flush(int timeoutMs = -1);

    const std::shared_ptr<cReceiverAnchor>& anchor() const { return mAnchor; }

protected:
    bool event(QEvent* e) override;

private:
    std::shared_ptr<cReceiverAnchor> mAnchor;
};

// A thread with an event loop and a receiver living in it.
class DIDUDA_EXPORT cWorkerThread : public QThread
{
    Q_OBJECT
public:
    explicit cWorkerThread(QObject* parent = nullptr);
    // Ends the event loop and waits for the thread; not to be called from the thread itself.
    // Bricks served by its receiver should be gone or moved first: blocks still queued for them
    // wait, unserved, until the brick moves to another receiver.
    ~cWorkerThread() override;

    // Starts the thread; returns once OnThreadStart has run in it and its loop is about to run.
    bool create();
    cWorkerThreadReceiver* GetReceiver() const { return mReceiver.get(); }

    // The receiver of bricks whose queue word is null: one process-wide worker thread, started
    // on first use and ended at process exit.
    static cWorkerThreadReceiver* DefaultReceiver();

protected:
    // Runs in the new thread before its event loop starts.
    virtual void OnThreadStart();
    void run() override;

private:
    std::unique_ptr<cWorkerThreadReceiver> mReceiver;
    std::unique_ptr<class QSemaphore> mStarted;
};

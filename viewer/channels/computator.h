#pragma once

#include "viewer/ovfront_export.h"

#include <QAtomicInt>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <functional>
#include <utility>

// Runs one call in the thread of a target object and hands its result back to the calling
// thread, which blocks until it is there. A computator lives for exactly one call. The caller
// keeps the lock while it posts the call (event type kEventType to the computator itself, which
// has been moved into the target's thread) and while it waits; the target stores the result and
// wakes the caller under the same lock, so no wake-up can be lost.
//
// The hand-shake counter goes 0 (posted), 1 (result stored), 2 (the target is done with the
// object), 3 (the caller has counted too): the caller leaves only at 3.
class OVFRONT_EXPORT ComputatorBase : public QObject
{
public:
    static constexpr int kEventType = 1000;
    // Rounds of the caller's wait for the result.
    static constexpr int kWaitRoundMs = 500;
    static constexpr int kDefaultSlowCallMs = 5000;

    // A call that has waited longer than this writes one line naming it to the debug log.
    static void setSlowCallThreshold(int ms);
    static int slowCallThreshold();

    int handshake() const { return mHandshake.loadAcquire(); }

protected:
    // `name` names the call in the slow-call line; it must outlive the computator.
    explicit ComputatorBase(const char* name);
    ~ComputatorBase() override;

    // Posts the call and waits until the target has run it.
    void postAndWait();
    void customEvent(QEvent* event) override;
    virtual void run() = 0;

private:
    const char* mName;
    QMutex mLock;
    QWaitCondition mWake;
    QAtomicInt mHandshake;
};

template <class T>
class Computator : public ComputatorBase
{
public:
    using Call = std::function<T()>;

    explicit Computator(Call call, const char* name = "") : ComputatorBase(name), mCall(std::move(call)) {}

    // In the calling thread, after the computator has been moved into the target's thread.
    T compute()
    {
        postAndWait();
        return mResult;
    }

    // Runs `body` in the thread of `target`: at once when the caller is already there (nothing
    // is posted), else through a computator. Arguments must be bound into `body` by value.
    static T call(const QObject* target, const char* name, Call body)
    {
        if (target->thread() == QThread::currentThread())
            return body();
        Computator computator(std::move(body), name);
        computator.moveToThread(target->thread());
        return computator.compute();
    }

protected:
    void run() override { mResult = mCall(); }

private:
    Call mCall;
    T mResult{};
};

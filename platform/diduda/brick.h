#pragma once

#include "platform/diduda/export.h"
#include "platform/diduda/memblock.h"
#include "platform/diduda/brickconfig.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CBrick;
class cBrickQueue;
class CBrickHolder;
class cWorkerThreadReceiver;

// Destroys a brick safely from any thread: a decoder through its Destroy; at once when no other
// thread can be running its handlers (called on its receiver's thread); otherwise by a "Kill"
// that its receiver serves after the current handler. The brick is disconnected first, so
// nothing new reaches it.
DIDUDA_EXPORT void destroyBrick(CBrick* brick);

// The base of every brick. A brick has a control queue (commands from the bricks after it) and a
// data queue (data blocks and notifications from the bricks before it). Its queues are served by
// the receiver named in word 0 of its configuration (a null word: the process-wide default
// receiver, cWorkerThread::DefaultReceiver()), one block at a time, control blocks first:
// onCtrl for commands, onNotify for data-queue blocks of kind "ntfy", onData for other data.
// A "Kill" command destroys the brick on its receiver thread.
//
// Connections are many to many and may form cycles: X->ConnectAfter(Y) makes what Y sends with
// SendData reach X's data queue, and what X sends with SendCmd reach Y's control queue. What
// neighbours send goes straight into the queues; enqueueControl/enqueueData are the entry for
// everyone else (an override of them sees only those callers).
class DIDUDA_EXPORT CBrick
{
public:
    CBrick();
    virtual ~CBrick();
    CBrick(const CBrick&) = delete;
    CBrick& operator=(const CBrick&) = delete;

    // Queue pumps: each serves one waiting block by hand; false when none waits. Receivers serve
    // queues themselves; these are for a caller that holds the brick stopped and serves it.
    virtual bool DoCtrl();
    virtual bool DoData();

    virtual bool ConnectAfter(CBrick* previous);
    // The owned brick's commands reach this brick's control queue; it is disconnected (not
    // deleted) when this brick goes.
    virtual bool ConnectOwned(CBrick* owned);
    virtual bool DisconnectFrom(CBrick* previous);
    virtual void DisconnectFromAll();

    // Keeps the configuration, moves the queues to its receiver and calls onCreate with the same
    // record before it returns.
    virtual bool Create(const TBrickConfig& config);
    // A stopped brick keeps what arrives but is not served until it is started again.
    virtual void SetStopped(bool stopped);
    virtual bool HasNextBrick() const;
    virtual bool HasPreviousBrick() const;
    // The class word of the configuration ("Read", "Pars", "Strm"...).
    virtual uint32_t GetSignature() const;
    virtual bool IsKnownInput(const TContentDescriptor& content) const;
    virtual bool IsKnownOutput(const TContentDescriptor& content) const;
    // May be called from any thread, also by a brick on itself.
    virtual bool enqueueControl(const cMemBlock& block);
    virtual bool enqueueData(const cMemBlock& block);
    virtual bool DisconnectOwned(CBrick* owned);

    // Handlers; the result is for the brick's own use (a false result is not an error).
    virtual bool onCtrl(const cMemBlock& block);
    virtual bool onData(const cMemBlock& block);
    // Passes the notification on downstream. It records this brick on the notification's visited
    // list and passes on only at the first visit, so a cycle cannot loop it for ever and a brick
    // reached along several paths passes it on once. A brick that wants to send the same
    // notification again later builds a new block from its record.
    virtual bool onNotify(const cMemBlock& block);
    virtual void onCreate(const TBrickConfig& config);

    const TBrickConfig& GetConfig() const { return mConfig; }
    // The receiver that serves this brick now (never null after construction).
    cWorkerThreadReceiver* GetReceiver() const;

protected:
    // To every brick connected after this one; false when none is.
    virtual bool SendData(const cMemBlock& block);
    // To every brick this one is connected after (and its owner); false when none is.
    virtual bool SendCmd(const cMemBlock& block);
    // From now on the queues are served by the receiver in word 0 of the configuration.
    void SetQueueConfig(const TBrickConfig& config);

    TBrickConfig mConfig;

private:
    friend class CBrickHolder;
    friend class cBrickQueue;
    friend void destroyBrick(CBrick* brick);
    struct Links;

    void rebuildSnapshots();
    void dispatchControl(const cMemBlock& block);
    void dispatchData(const cMemBlock& block);
    void kill();

protected:
    // Deletes the brick now when no other thread can be running its handlers, else sends it a
    // "Kill"; disconnects it first either way.
    void destroyHereOrKill();

private:
    std::shared_ptr<cBrickQueue> mQueue;
    std::unique_ptr<Links> mLinks;
    CBrickHolder* mHolder = nullptr; // guarded by the holders' lock
};

// A "Kill" command block (one byte, not read).
DIDUDA_EXPORT cMemBlock makeKillBlock();

// The usual body of a plug-in's CreateBrick once the words matched.
template <class B> CBrick* createBrickOf(const TBrickConfig& config)
{
    auto brick = std::make_unique<B>();
    if (!brick->Create(config))
        return nullptr;
    return brick.release();
}

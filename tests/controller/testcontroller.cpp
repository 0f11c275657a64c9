/*
 * Builds a source with its channels for a test and tears them down again, with the bricks worked
 * by a thread of their own. Open asks the loader for the source, hangs it below an owner brick and
 * gives each wanted channel a chain: stream, feed and probe, plus a decoder and second probe on
 * request. Commands are queued into the streams, and results gather in the probes. Requests for
 * the user interface climb to the owner and cross back to the controller's thread. Close has to
 * run while the brick thread is alive, so the destructor calls it first.
 */
#include "tests/controller/testcontroller.h"

#include "devicelogin/modaluiitem.h"

#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/kinds.h"
#include "bricks/messages/catalogue/blocks.h"
#include "bricks/sources/base/sourcebrick.h"
#include "tests/support/testenv.h"

#include <QThread>

#include <cstring>

// Owns the source, so that what the source sends up ("UIRq") reaches the controller.
class cControllerOwner : public CBrick
{
public:
    explicit cControllerOwner(cTestController* controller) : mController(controller) {}

    // Returns true for other kinds too, so control blocks coming up from the source end here.
    bool onCtrl(const cMemBlock& block) override
    {
        if (block.GetType() == mk::kModalUIRequest)
            mController->ReceiveUIRequest(block);
        return true;
    }

private:
    cTestController* mController;
};

namespace {

// Stands between a stream and its decoder: stream tags go on as "TagD" blocks and ready
// notifications as "RdyD", everything else unchanged.
class cDecoderFeed : public CBrick
{
public:
    bool onData(const cMemBlock& block) override
    {
        if (block.GetType() != mk::kStreamTag)
            return SendData(block);
        const auto* tag = payloadOf<TStreamTag>(block);
        // A tag block without a readable payload is dropped and reported as handled.
        if (!tag)
            return true;
        return SendData(cStreamTagBlock(tag, 0, mk::kDecoderTag));
    }
    bool onNotify(const cMemBlock& block) override
    {
        if (notifySubKind(block) != mk::kReady)
            return CBrick::onNotify(block);
        const auto* ready = payloadOf<TReadyNotification>(block);
        if (!ready)
            return true;
        // The sub-kind lies inside the payload, so a copy is changed and the received block stays
        // as it was.
        TReadyNotification relabelled = *ready;
        relabelled.subKind = mk::kDecoderReady;
        return SendData(cNotifyBlock<TReadyNotification>(&relabelled));
    }
};

// Taking the field as an array of exactly kTextSize lets the compiler refuse any other buffer. The
// length passed on is in UTF-8 bytes, not characters.
void setText(char (&field)[TBrickConfig::kTextSize], const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    TBrickConfig::SetText(field, std::string_view(bytes.constData(), size_t(bytes.size())));
}

// Leaves the queue unset; Open puts in the controller's own receiver before the configuration is
// used.
TBrickConfig sourceConfig(uint32_t kind, const QString& param, const QString& param2 = {})
{
    TBrickConfig c;
    c.inFormat = mk::kFormatVrc3;
    c.inKind = kind;
    setText(c.param, param);
    setText(c.param2, param2);
    return c;
}

} // namespace

cTestController::cTestController(QObject* parent)
    : QObject(parent), mThread(std::make_unique<cWorkerThread>())
{
    // The build's plug-ins, unless the environment names a folder.
    if (qEnvironmentVariableIsEmpty("OSTROVID_BRICK_DIR"))
        CBrickLoader::SetPluginFolder(ovtest::brickDir());
    // The thread must be running before the next call, which blocks until that thread has done its
    // work.
    mThread->create();
    OnBrickThread([this] {
        mOwner = new cControllerOwner(this);
        mOwner->Create(BrickConfig());
    });
}

cTestController::~cTestController()
{
    Close();
    // The owner goes after the source that hangs below it, and in the brick thread. The flush then
    // lets remaining work finish before the thread itself is deleted.
    OnBrickThread([this] { destroyBrick(mOwner); });
    Flush();
    // With the thread gone no new request can arrive, so the items below are read without the
    // lock.
    mThread.reset();
    // Items that never got their turn: nobody will run them now.
    for (CModalUIItem* item : mItems)
        delete item;
}

TBrickConfig cTestController::FileConfig(const QString& path)
{
    return sourceConfig(FOURCC("Fold"), path);
}

TBrickConfig cTestController::DiskConfig(const QString& partition)
{
    return sourceConfig(FOURCC("Disk"), partition);
}

TBrickConfig cTestController::NetArchiveConfig(const QString& address, const QString& login,
                                               const QString& digest)
{
    return sourceConfig(FOURCC("Karn"), address, login + QLatin1Char(':') + digest);
}

TBrickConfig cTestController::LiveConfig(const QString& address, const QString& login, const QString& digest)
{
    return sourceConfig(FOURCC("Cam "), address, login + QLatin1Char(':') + digest);
}

TBrickConfig cTestController::BrickConfig() const
{
    TBrickConfig c;
    c.queue = mThread->GetReceiver();
    return c;
}

void cTestController::OnBrickThread(const std::function<void()>& f)
{
    // A blocking call queued to the thread it is made from would wait for itself for ever, so f
    // runs directly there.
    if (QThread::currentThread() == mThread.get()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(mThread->GetReceiver(), f, Qt::BlockingQueuedConnection);
}

void cTestController::Flush(int timeoutMs)
{
    mThread->GetReceiver()->Flush(timeoutMs);
}

bool cTestController::Open(const TBrickConfig& config, const std::vector<TWanted>& channels)
{
    Close();
    TBrickConfig c = config;
    // Whatever queue the caller's configuration names is replaced, which ties the source to this
    // controller's brick thread.
    c.queue = mThread->GetReceiver();
    bool ok = true;
    OnBrickThread([&] {
        CBrick* brick = CBrickLoader::CreateBrick(kSourceBrickClass, c);
        // The loader asked with a source's class and words, so what came back is a source.
        mSource = static_cast<CSourceBrick*>(brick);
        if (!mSource)
            return;
        mOwner->ConnectOwned(mSource);
        for (const TWanted& w : channels) {
            TChannel made = MakeChannel(w.channel, w.decoderFormat);
            // One channel without a stream makes the result false, but the loop goes on: the
            // source and the other channels stay until Close.
            ok = ok && made.stream;
            if (made.stream)
                mChannels.push_back(made);
        }
    });
    return mSource != nullptr && ok;
}

const cTestController::TChannel* cTestController::AddChannel(uint32_t channel, uint32_t decoderFormat)
{
    if (!mSource)
        return nullptr;
    TChannel made;
    OnBrickThread([&] { made = MakeChannel(channel, decoderFormat); });
    if (!made.stream)
        return nullptr;
    mChannels.push_back(made);
    // The pointer leads into the vector. The next AddChannel may move the elements, and Close
    // clears them, so it must not be kept beyond either.
    return &mChannels.back();
}

cTestController::TChannel cTestController::MakeChannel(uint32_t channel, uint32_t decoderFormat)
{
    TChannel made;
    made.channel = channel;
    made.stream = mSource->CreateStream(channel);
    if (!made.stream)
        return made;
    const TBrickConfig base = BrickConfig();
    auto* feed = new cDecoderFeed;
    feed->Create(base);
    feed->ConnectAfter(made.stream);
    made.feed = feed;
    made.input = new CProbeBrick;
    made.input->Create(base);
    // Probe and decoder are both connected behind the feed, so the probe sees the relabelled
    // blocks that the decoder is given.
    made.input->ConnectAfter(feed);
    if (decoderFormat == 0)
        return made;
    // Channels 0 to 15 are cameras and higher ones sound; this picks the kinds the decoder has to
    // turn into each other.
    const bool video = channel <= 15;
    TBrickConfig dc = base;
    dc.inFormat = decoderFormat;
    dc.inKind = video ? mk::kCodedVideo : mk::kCodedSound;
    dc.outFormat = video ? mk::kFormatFrame : mk::kFormatSound;
    dc.outKind = video ? mk::kRawVideo : mk::kRawSound;
    made.decoder = CBrickLoader::CreateBrick(0, dc);
    // A format no decoder is built for is not an error: the channel comes back with its stream,
    // feed and input probe, and with decoder and output null.
    if (!made.decoder)
        return made;
    made.decoder->ConnectAfter(feed);
    made.output = new CProbeBrick;
    made.output->Create(base);
    made.output->ConnectAfter(made.decoder);
    return made;
}

const cTestController::TChannel* cTestController::Channel(uint32_t channel) const
{
    for (const TChannel& c : mChannels)
        if (c.channel == channel)
            return &c;
    return nullptr;
}

void cTestController::GetTimeRange(uint64_t& start, uint64_t& end)
{
    // Starts as an inverted range, largest start and zero end, which is also what the caller gets
    // when no source is open.
    start = ~uint64_t(0);
    end = 0;
    if (mSource)
        OnBrickThread([&] { mSource->GetTimeRange(start, end); });
}

CBrick* cTestController::CreateSaver(VideoSaving::TSaverParams* params)
{
    if (!mSource)
        return nullptr;
    OnBrickThread([&] {
        mSaver = mSource->CreateSaver(params);
        if (!mSaver)
            return;
        // The probe is connected in the same turn of the brick thread that made the saver, before
        // any command can be queued to it.
        mSaverProbe = new CProbeBrick;
        mSaverProbe->Create(BrickConfig());
        mSaverProbe->ConnectAfter(mSaver);
    });
    return mSaver;
}

// ---- commands

void cTestController::SendToStreams(const cMemBlock& block)
{
    for (const TChannel& c : mChannels)
        c.stream->enqueueControl(block);
}

void cTestController::Play(uint64_t timeMs, uint8_t direction, TPlaySpeed speed)
{
    SendToStreams(playCmd(timeMs, direction, speed));
}

void cTestController::RequestChunk(uint64_t timeMs, uint32_t mode)
{
    SendToStreams(requestChunk(timeMs, mode));
}

void cTestController::RequestTimeRange()
{
    TGetTimeRange get;
    SendToStreams(cGetTimeRangeCmd(&get));
}

void cTestController::RequestActivity(uint64_t fromMs, uint64_t toMs, int32_t cells)
{
    TCmdGetActivity get;
    get.from = fromMs;
    get.to = toMs;
    get.cells = cells;
    SendToStreams(cGetActivityCmd(&get));
}

void cTestController::RequestPreview(uint64_t fromMs, uint64_t toMs)
{
    TCmdGetPreview get;
    get.from = fromMs;
    get.to = toMs;
    SendToStreams(cPreviewRequestCmd(&get));
}

void cTestController::Ptz(int32_t a, int32_t b, int32_t c)
{
    SPTZCommand command{a, b, c};
    SendToStreams(cPtzCmd(&command));
}

void cTestController::Save()
{
    // The command blocks are built from a payload pointer, and these two commands have nothing to
    // say in it.
    const uint32_t unused = 0;
    if (mSaver)
        mSaver->enqueueControl(cSaveCmd(&unused));
}

void cTestController::CancelSave()
{
    const uint32_t unused = 0;
    if (mSaver)
        mSaver->enqueueControl(cSaveCancelCmd(&unused));
}

// ---- user-interface requests

void cTestController::ReceiveUIRequest(const cMemBlock& block)
{
    const auto* request = payloadOf<TModalUIRequest>(block);
    if (!request || !request->item)
        return;
    CModalUIItem* item = request->item;
    {
        // Both threads use the set. The item goes in before the call is queued, or the call could
        // run first, find nothing to erase and leave the item without its turn.
        std::lock_guard lock(mItemsLock);
        mItems.insert(item);
    }
    ++mUIRequests;
    // Queued: the brick thread goes on while the item (a dialog, say) runs in this object's thread.
    QMetaObject::invokeMethod(
        this,
        [this, item] {
            {
                std::lock_guard lock(mItemsLock);
                // Erasing decides who owns the item: if it is no longer listed, it must not be
                // run. The lock ends with this block, so a dialog that stays open does not stop
                // the brick thread at the next request.
                if (!mItems.erase(item))
                    return;
            }
            if (mUIHook)
                mUIHook();
            // Counted before Run, so the number covers items started, including one whose dialog
            // is still open.
            ++mUIRuns;
            item->Run(); // the item deletes itself
        },
        Qt::QueuedConnection);
}

// ---- tearing down

void cTestController::Close()
{
    if (!mSource && mChannels.empty())
        return;
    OnBrickThread([this] {
        // Each chain is taken down from its far end: probes and decoder before the feed, and the
        // feed before the stream it follows.
        for (TChannel& c : mChannels) {
            for (CBrick* b :
                 {static_cast<CBrick*>(c.output), c.decoder, static_cast<CBrick*>(c.input), c.feed})
                if (b)
                    destroyBrick(b);
            // The archive source leaves its streams to the engine; the live one holds them.
            if (!mSource->Holds(c.stream)) {
                mSource->RemoveStream(c.stream);
                destroyBrick(c.stream);
            }
        }
        if (mSaverProbe)
            destroyBrick(mSaverProbe);
        if (mSaver)
            destroyBrick(mSaver);
        if (mSource)
            destroyBrick(mSource);
    });
    // The pointers are cleared only after the brick thread has finished what the destruction left
    // to do.
    Flush();
    mChannels.clear();
    mSource = nullptr;
    mSaver = nullptr;
    mSaverProbe = nullptr;
}

// One source's brick chain: its building and what the engine thread calls.
#include "viewer/engine/sourcechain.h"

#include "viewer/engine/sourcekey.h"

#include "bricks/sources/base/sourcebrick.h"
#include "platform/gantry/brickloader.h"

#include <algorithm>

using namespace enginechain;

// ---- building

bool cEngineSource::TImpl::Build(QString& error)
{
    TBrickConfig config;
    if (!sourceconfig::FromKey(key, config, error))
        return false;
    config.queue = queue;
    CBrick* brick = CBrickLoader::CreateBrick(kSourceBrickClass, config);
    if (!brick) {
        error = QStringLiteral("no source plug-in takes \"%1\" (%2) in %3")
                    .arg(key.url, key.source, CBrickLoader::PluginFolder());
        return false;
    }
    // The loader was asked with a source's class and words, so what it made is a source.
    source = static_cast<CSourceBrick*>(brick);
    made.push_back(source);

    // What the source sends up for the user ("UIRq") goes to the sink, which runs it in the GUI
    // thread; the item deletes itself.
    auto* owner = new cEngineOwner([this](const cMemBlock& block) {
        if (block.GetType() != mk::kModalUIRequest)
            return;
        if (const auto* ui = payloadOf<TModalUIRequest>(block); ui && ui->item)
            sink->OnUIRequest(ui->item);
    });
    made.push_back(owner);
    TBrickConfig oc;
    oc.queue = queue;
    owner->Create(oc);
    owner->ConnectOwned(source);

    for (CBrick* child : source->Children()) {
        if (child->GetSignature() != FOURCC("Pars"))
            continue;
        auto* listTap = new cEngineTap(-1, 0, [this](int, uint32_t, const cMemBlock& b) { OnParserOutput(b); });
        made.push_back(listTap);
        listTap->Create(oc);
        listTap->ConnectAfter(child);
        break;
    }
    return true;
}

void cEngineSource::TImpl::OnParserOutput(const cMemBlock& block)
{
    if (block.GetType() != mk::kNotify || notifySubKind(block) != mk::kEventList)
        return;
    readerEvents = block;
}

bool cEngineSource::TImpl::MakeChannel(uint32_t channel, QString& error)
{
    if (channel > 255) {
        error = QStringLiteral("no archive channel %1").arg(channel);
        return false;
    }
    if (channels.count(channel))
        return true;
    // The source passes a play on once every one of its streams has sent it. A play still on its
    // way through the streams must reach the source before a new stream counts, or the source would
    // wait for the new stream's share of it for ever and the play would never start.
    if (!channels.empty())
        queue->Flush(int(kSettleMs));
    CBrick* stream = source->CreateStream(channel);
    if (!stream) {
        error = QStringLiteral("no stream plug-in for channel %1 in %2")
                    .arg(channel)
                    .arg(CBrickLoader::PluginFolder());
        return false;
    }
    if (!source->Holds(stream))
        made.push_back(stream);
    TChannel& c = channels[channel];
    c.channel = channel;
    c.video = channel <= 15;
    c.sound = channel == 16 || channel == 17;
    c.stream = stream;
    TBrickConfig tc;
    tc.queue = queue;
    c.tap =
        new cEngineTap(int(channel), channel, [this](int, uint32_t ch, const cMemBlock& b) { OnTap(ch, b); });
    made.push_back(c.tap);
    c.tap->Create(tc);
    c.tap->ConnectAfter(stream);
    // The stream keeps the events of its own channel.
    if (!readerEvents.IsEmpty())
        stream->enqueueData(readerEvents);
    {
        std::lock_guard lock(mutex);
        channelList.push_back(channel);
    }
    // The time range comes back as "TimR" through the new stream.
    TGetTimeRange get;
    stream->enqueueControl(cGetTimeRangeCmd(&get));
    // A channel added to a chain that plays takes part from where the play stands.
    if (phase == ePhase::WaitReady || phase == ePhase::Seeking || phase == ePhase::Following)
        StartSeek(haveFollow && phase == ePhase::Following ? clock : seekTime, forward, false);
    return true;
}

void cEngineSource::TImpl::MakeDecoder(TChannel& c, uint32_t format)
{
    if ((!c.video && !c.sound) || format == 0 || (c.decoder && c.codec == format))
        return;
    if (c.decoder) {
        // A new codec: the old decoder goes with its output.
        for (CBrick* b : {static_cast<CBrick*>(c.out), c.decoder}) {
            made.erase(std::remove(made.begin(), made.end(), b), made.end());
            destroyBrick(b);
        }
        c.decoder = nullptr;
        c.out = nullptr;
    }
    TBrickConfig config;
    config.queue = queue;
    config.inFormat = format;
    config.inKind = c.video ? mk::kCodedVideo : mk::kCodedSound;
    config.outFormat = c.video ? mk::kFormatFrame : mk::kFormatSound;
    config.outKind = c.video ? mk::kRawVideo : mk::kRawSound;
    // A video decoder is offered the drawing engine's context; it copies the block while it is
    // made, and decodes in software when the hardware path cannot open.
    SHWAccelerationContext accel;
    {
        std::lock_guard lock(mutex);
        accel.context = acceleration;
    }
    const cAccelCmd accelBlock(&accel);
    if (c.video && accel.context.isValid())
        TBrickConfig::PutPointer(config.param, &accelBlock);
    CBrick* decoder = CBrickLoader::CreateBrick(0, config);
    c.codec = format;
    if (!decoder) {
        const QString text = QStringLiteral("no decoder for channel %1").arg(c.channel);
        sink->OnNotification(c.channel, messageNotify(FOURCC("Engn"), kStreamLevel, mk::kMsgError, 0,
                                                      QStringLiteral("No decoder"), text));
        return;
    }
    made.push_back(decoder);
    decoder->ConnectAfter(c.tap);
    TBrickConfig tc;
    tc.queue = queue;
    c.out = new cEngineTap(int(c.channel), c.channel,
                           [this](int, uint32_t ch, const cMemBlock& b) { OnOut(ch, b); });
    made.push_back(c.out);
    c.out->Create(tc);
    c.out->ConnectAfter(decoder);
    c.decoder = decoder;
    // A fresh decoder holds nothing of an earlier play.
    c.outGeneration = generation;
    c.inDecoder.clear();
    c.primed = false;
}

void cEngineSource::TImpl::DropChannel(uint32_t channel)
{
    auto it = channels.find(channel);
    if (it == channels.end())
        return;
    TChannel& c = it->second;
    for (CBrick* b : {static_cast<CBrick*>(c.out), c.decoder, static_cast<CBrick*>(c.tap)}) {
        if (!b)
            continue;
        made.erase(std::remove(made.begin(), made.end(), b), made.end());
        destroyBrick(b);
    }
    // The source lists its streams whether or not it holds them.
    source->RemoveStream(c.stream);
    made.erase(std::remove(made.begin(), made.end(), c.stream), made.end());
    destroyBrick(c.stream);
    channels.erase(it);
    std::lock_guard lock(mutex);
    channelList.erase(std::remove(channelList.begin(), channelList.end(), channel), channelList.end());
}

void cEngineSource::TImpl::DestroyAll()
{
    for (auto& [ch, c] : channels) {
        c.held.clear();
        c.fallback = QImage();
    }
    // Taps first, so nothing reaches the sink while the rest goes.
    for (auto& [ch, c] : channels) {
        for (cEngineTap* t : {c.out, c.tap}) {
            if (!t)
                continue;
            made.erase(std::remove(made.begin(), made.end(), t), made.end());
            destroyBrick(t);
        }
    }
    channels.clear();
    readerEvents.Release();
    for (CBrick* b : made)
        destroyBrick(b);
    made.clear();
    source = nullptr;
    queue->Flush(10000);
}

// ---- cEngineSource

cEngineSource::cEngineSource(const TEngineSourceKey& key, cEngineSourceSink* sink)
    : d(std::make_unique<TImpl>(key, sink))
{
    d->thread.create();
    d->queue = d->thread.GetReceiver();
}

cEngineSource::~cEngineSource()
{
    TImpl* impl = d.get();
    impl->runHere([impl] {
        impl->closed = true;
        impl->DestroyAll();
    });
    // Nothing queued for the chain runs after this.
    impl->thread.quit();
    impl->thread.wait();
}

const TEngineSourceKey& cEngineSource::Key() const
{
    return d->key;
}

bool cEngineSource::Open(QString& error)
{
    if (d->source)
        return true;
    bool ok = false;
    TImpl* impl = d.get();
    impl->runHere([&] { ok = impl->Build(error); });
    return ok;
}

bool cEngineSource::AddChannel(uint32_t channel, QString& error)
{
    if (!d->source) {
        error = QStringLiteral("the source is not open");
        return false;
    }
    bool ok = false;
    TImpl* impl = d.get();
    impl->runHere([&] { ok = impl->MakeChannel(channel, error); });
    return ok;
}

void cEngineSource::RemoveChannel(uint32_t channel)
{
    TImpl* impl = d.get();
    impl->runHere([impl, channel] { impl->DropChannel(channel); });
}

std::vector<uint32_t> cEngineSource::Channels() const
{
    std::lock_guard lock(d->mutex);
    return d->channelList;
}

bool cEngineSource::Range(uint64_t& startMs, uint64_t& endMs) const
{
    std::lock_guard lock(d->mutex);
    if (!d->rangeKnown)
        return false;
    startMs = d->rangeStart;
    endMs = d->rangeEnd;
    return true;
}

void cEngineSource::Seek(uint64_t timeMs, bool forward)
{
    TImpl* impl = d.get();
    impl->post([impl, timeMs, forward] { impl->StartSeek(timeMs, forward, false); });
}

void cEngineSource::StartLive()
{
    TImpl* impl = d.get();
    impl->post([impl] {
        if (!impl->live)
            impl->StartLive();
    });
}

void cEngineSource::Ptz(uint32_t channel, const SPTZCommand& command)
{
    TImpl* impl = d.get();
    impl->post([impl, channel, command] { impl->SendPtz(channel, command); });
}

void cEngineSource::Step(bool forward)
{
    TImpl* impl = d.get();
    impl->post([impl, forward] {
        if (impl->live)
            return;
        if (forward && impl->StepOn())
            return;
        uint64_t from = UINT64_MAX;
        for (auto& [ch, c] : impl->channels) {
            c.goal = eGoal::None;
            if (!c.video || !c.haveTarget)
                continue;
            if (!forward && c.lastTarget == 0)
                continue;
            c.goal = forward ? eGoal::After : eGoal::AtOrBefore;
            c.goalTime = forward ? c.lastTarget : c.lastTarget - 1;
            from = std::min(from, c.goalTime);
        }
        if (from == UINT64_MAX)
            return;
        impl->StartSeek(from, impl->forward, true);
    });
}

void cEngineSource::SetAcceleration(const QVariant& context)
{
    std::lock_guard lock(d->mutex);
    d->acceleration = context;
}

void cEngineSource::Follow(uint64_t clockMs, double rate)
{
    d->followClock.store(clockMs);
    d->followRate.store(rate);
    if (d->followPosted.exchange(true))
        return;
    TImpl* impl = d.get();
    impl->post([impl] {
        impl->followPosted.store(false);
        impl->clock = impl->followClock.load();
        impl->rate = impl->followRate.load();
        impl->haveFollow = true;
        impl->SendAsks();
        impl->Pump();
    });
}

// A source's chain saving a fragment: the saver the source makes, and what it reports back.
#include "viewer/engine/sourcechain.h"

#include "bricks/sources/base/sourcebrick.h"
#include "bricks/sources/saver/saver.h"

#include <algorithm>
#include <utility>

using namespace enginechain;

bool cEngineSource::TImpl::MakeSaver(const TSaveRequest& request, QString& error)
{
    if (saving) {
        error = QStringLiteral("a fragment of this source is being saved already");
        return false;
    }
    DropSaver();
    VideoSaving::TSaverParams params;
    params.start = request.startMs;
    params.end = request.endMs;
    params.partSize = request.partBytes;
    params.channel = request.camera;
    params.deleteIntermediate = request.deleteIntermediate;
    params.path = request.path;
    // The saver copies the record while it is created.
    saver = source ? source->CreateSaver(&params) : nullptr;
    if (!saver) {
        error = QStringLiteral("the source \"%1\" cannot save fragments").arg(key.url);
        return false;
    }
    // The source does not delete its saver: the chain does, with its other bricks.
    if (!source->Holds(saver))
        made.push_back(saver);
    TBrickConfig tc;
    tc.queue = queue;
    saverTap = new cEngineTap(-1, request.camera, [this](int, uint32_t, const cMemBlock& b) { OnSaverReport(b); });
    made.push_back(saverTap);
    saverTap->Create(tc);
    saverTap->ConnectAfter(saver);
    saving = true;
    // What the streams held belongs to the play before; the seek after the save starts afresh.
    phase = ePhase::Idle;
    roundOut = false;
    for (auto& [ch, c] : channels)
        c.held.clear();
    // The source hands a play to its reader once every stream has asked for it, and the saver asks
    // once: all streams but one ask along. The reader's reset brings a ready from every stream,
    // counted as the answer to a play of each.
    const cMemBlock play = playCmd(request.startMs, kPlayForward, 1);
    bool first = true;
    for (auto& [ch, c] : channels) {
        ++c.plays;
        if (!std::exchange(first, false))
            c.stream->enqueueControl(play);
    }
    const uint32_t unused = 0;
    saver->enqueueControl(cSaveCmd(&unused));
    return true;
}

void cEngineSource::TImpl::DropSaver()
{
    for (CBrick* b : {static_cast<CBrick*>(saverTap), saver}) {
        if (!b)
            continue;
        made.erase(std::remove(made.begin(), made.end(), b), made.end());
        destroyBrick(b);
    }
    saverTap = nullptr;
    saver = nullptr;
    saving = false;
}

void cEngineSource::TImpl::OnSaverReport(const cMemBlock& block)
{
    const uint32_t kind = block.GetType();
    if (kind != mk::kSaveProgress && kind != mk::kSaveFinished)
        return;
    const auto* value = payloadOf<int32_t>(block);
    if (kind == mk::kSaveFinished)
        saving = false;
    if (saveReport)
        saveReport(kind, value ? *value : int32_t(VideoSaving::WriteFailed));
}

bool cEngineSource::StartSave(const TSaveRequest& request, SaveReport report, QString& error)
{
    bool ok = false;
    TImpl* impl = d.get();
    impl->runHere([&] {
        if (impl->closed || !impl->source) {
            error = QStringLiteral("the source is not open");
            return;
        }
        impl->saveReport = std::move(report);
        ok = impl->MakeSaver(request, error);
    });
    return ok;
}

void cEngineSource::CancelSave()
{
    TImpl* impl = d.get();
    impl->post([impl] {
        const uint32_t unused = 0;
        if (impl->saver && impl->saving)
            impl->saver->enqueueControl(cSaveCancelCmd(&unused));
    });
}

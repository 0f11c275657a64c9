/*
 * Runs at most one fragment save at a time and tells the caller about it through callbacks. Start
 * picks the source from the requested channels, has its engine start the saver and keeps that
 * source in mSource, which doubles as the running flag. The saver's reports pass from the chain's
 * thread to the context's thread as queued calls and reach OnReport, which drops those of an
 * outdated generation. A running save ends through End or SourceGone, while a request that cannot
 * start ends through Fail.
 */
#include "viewer/engine/videosave.h"

#include "viewer/engine/controllersource.h"
#include "viewer/engine/saverequest.h"

#include "bricks/messages/catalogue/kinds.h"
#include "bricks/sources/saver/saver.h"
#include "platform/gantry/videosavingparams.h"
#include "platform/intake/channel.h"

#include <QMetaObject>

#include <algorithm>

namespace {

QString resultText(int32_t result)
{
    switch (result) {
    case VideoSaving::NoParams:
        return QStringLiteral("the saver was made without its parameters");
    case VideoSaving::OpenFailed:
        return QStringLiteral("an output file could not be created (or its name is taken)");
    case VideoSaving::WriteFailed:
        return QStringLiteral("an output file could not be written");
    case VideoSaving::ConvertFailed:
        return QStringLiteral("a part could not be converted to AVI; its archive file is kept");
    default:
        return QStringLiteral("the saver ended with result %1").arg(result);
    }
}

} // namespace

cVideoSave::cVideoSave(QObject* context, TEvents events) : mContext(context), mEvents(std::move(events))
{
}

void cVideoSave::Start(const VideoSaving::Params& params, const std::vector<TKnownChannel>& known)
{
    mEvents.started();
    if (Running()) {
        // The running save goes on; only this request is refused.
        mEvents.failed(QStringLiteral("a fragment is being saved already"));
        mEvents.finished();
        return;
    }
    // The video channels among those given name the source and the camera.
    std::vector<const TKnownChannel*> video;
    // The pointers go into `known` and hold only for this call; the order of the request decides
    // which channel comes first and so supplies the archive below.
    for (Channel* given : params.channels)
        for (const auto& k : known)
            if (k.channel == given && given && given->kind == Channel::Video && k.source)
                video.push_back(&k);
    if (video.empty())
        return Fail(QStringLiteral("no video channel to save"));
    for (const auto* v : video)
        if (v->source != video.front()->source)
            return Fail(QStringLiteral("the channels come from more than one source; a fragment is saved "
                                       "from one source"));
    TSaveRequest request;
    QString error;
    if (!saverequest::fromParams(params, video.front()->archive, request, error))
        return Fail(error);

    cControllerSource* source = video.front()->source;
    const uint32_t generation = ++mGeneration;
    QObject* context = mContext;
    // Queued delivery waits until Start has returned, so a report sent from inside StartSave still
    // finds mSource set. `this` is captured bare and must live as long as the context can receive
    // calls.
    auto report = [this, context, generation](uint32_t kind, int32_t value) {
        // In the chain's thread: the controller takes it up in its own.
        QMetaObject::invokeMethod(
            context, [this, generation, kind, value] { OnReport(generation, kind, value); },
            Qt::QueuedConnection);
    };
    if (!source->Engine().StartSave(request, report, error))
        return Fail(error);
    mSource = source;
    mProgress = 0;
    mCancelled = false;
    mEvents.progress(0);
}

void cVideoSave::Cancel()
{
    if (!mSource)
        return;
    // mSource stays set, so the save counts as running until its final report; the flag then holds
    // back the 100 per cent.
    mCancelled = true;
    mSource->Engine().CancelSave();
}

void cVideoSave::SourceGone(const cControllerSource* source)
{
    if (!mSource || mSource != source)
        return;
    // Reports already queued carry the old number and are dropped, even if a new save starts
    // before they arrive.
    ++mGeneration;
    mSource = nullptr;
    if (!mCancelled)
        mEvents.failed(QStringLiteral("the source of the fragment was closed while saving"));
    mEvents.finished();
}

void cVideoSave::OnReport(uint32_t generation, uint32_t kind, int32_t value)
{
    if (generation != mGeneration || !mSource)
        return;
    if (kind == mk::kSaveProgress) {
        // The ceiling is 99 because 100 is kept for success: reports of 40, 35 and 120 give 40,
        // nothing and 99.
        const int percent = std::clamp(int(value), 0, 99);
        if (percent > mProgress) {
            mProgress = percent;
            mEvents.progress(percent);
        }
        return;
    }
    if (value != VideoSaving::Done)
        mEvents.failed(QStringLiteral("saving the fragment failed: %1").arg(resultText(value)));
    else if (!mCancelled)
        mEvents.progress(100);
    End();
}

void cVideoSave::Fail(const QString& text)
{
    mEvents.failed(text);
    mEvents.finished();
}

void cVideoSave::End()
{
    // The chain played nothing while the saver drove its reader: it starts over at the clock.
    mSource->needsSeek = true;
    // Cleared before `finished`, so a handler that asks finds Running() false.
    mSource = nullptr;
    mEvents.finished();
}

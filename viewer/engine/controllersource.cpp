/*
 * Keeps one source's chain, a use count for each of its archive channels, and a tray that the
 * chain's callbacks fill. Acquire and Release add and remove channels as the counts leave and
 * reach zero. The callbacks sort what arrives into the tray under mLock, and TakeTray carries the
 * whole tray off in one swap. The counts and needsSeek lie outside that lock, so calls that use
 * them must not overlap.
 */
#include "viewer/engine/controllersource.h"

#include "viewer/engine/channelnotes.h"
#include "viewer/engine/enginepicture.h"
#include "viewer/engine/uirequests.h"

#include "bricks/messages/catalogue/blocks.h"

#include <algorithm>

cControllerSource::cControllerSource(const TEngineSourceKey& key)
    : mKey(key), mEngine(std::make_unique<cEngineSource>(key, this))
{
}

cControllerSource::~cControllerSource()
{
    // Done in the body, not left to member destruction: a callback that arrives while the chain
    // shuts down still finds this class's overrides and members alive.
    mEngine.reset();
}

bool cControllerSource::Acquire(uint32_t channel, QString& error)
{
    auto it = mUsers.find(channel);
    if (it != mUsers.end()) {
        ++it->second;
        return true;
    }
    // A failed add leaves no count behind, so the next Acquire tries the chain again.
    if (!mEngine->AddChannel(channel, error))
        return false;
    mUsers[channel] = 1;
    // Only a channel new to the chain needs a position; further users join one that is already
    // there.
    needsSeek = true;
    return true;
}

void cControllerSource::Release(uint32_t channel)
{
    auto it = mUsers.find(channel);
    if (it == mUsers.end())
        return;
    // Going from 2 to 1 stops here; going from 1 to 0 takes the channel out of the chain.
    if (--it->second > 0)
        return;
    mUsers.erase(it);
    mEngine->RemoveChannel(channel);
}

void cControllerSource::DropPictures()
{
    std::lock_guard<std::mutex> guard(mLock);
    mTray.pictures.clear();
}

cControllerSource::TTray cControllerSource::TakeTray()
{
    TTray tray;
    std::lock_guard<std::mutex> guard(mLock);
    // The swap also empties infoChanged, so the next change lists its channel again. mInfo stays,
    // because later notifications fold into it.
    std::swap(tray, mTray);
    for (uint32_t channel : tray.infoChanged)
        tray.info[channel] = mInfo[channel];
    return tray;
}

void cControllerSource::OnPicture(uint32_t channel, uint64_t timeMs, const QImage& picture, bool target)
{
    std::lock_guard<std::mutex> guard(mLock);
    auto& pictures = mTray.pictures;
    // With 64 waiting, the oldest untargeted picture makes room. If all 64 are targets, an
    // untargeted newcomer is dropped, but a new target is still added as the 65th.
    if (pictures.size() >= kTrayPictures) {
        auto oldest = std::find_if(pictures.begin(), pictures.end(), [](const TPicture& p) { return !p.target; });
        if (oldest == pictures.end() && !target)
            return;
        if (oldest != pictures.end())
            pictures.erase(oldest);
    }
    pictures.push_back(TPicture{channel, timeMs, picture, target});
}

void cControllerSource::OnNotification(uint32_t channel, const cMemBlock& block)
{
    std::lock_guard<std::mutex> guard(mLock);
    VRCMessage message;
    if (channelnotes::Message(block, message)) {
        // A full list drops the newcomer here, while previews and activity drop their oldest. The
        // information is folded in either way.
        if (mTray.messages.size() < kTrayNotes)
            mTray.messages.emplace_back(channel, message);
        // Messages also tell the information channel how far the reader's indexing is.
        FoldInfo(channel, block);
        return;
    }
    enginepreviews::TGist gist;
    if (enginepreviews::GistOf(block, gist)) {
        auto& activity = mTray.activity;
        if (activity.size() >= kTrayActivity)
            activity.erase(activity.begin());
        activity.push_back(TActivity{channel, std::move(gist)});
        return;
    }
    VRCEventList events;
    if (channelnotes::Events(block, events)) {
        if (mTray.events.size() < kTrayNotes)
            mTray.events.emplace_back(channel, std::move(events));
        return;
    }
    FoldInfo(channel, block);
}

void cControllerSource::OnData(uint32_t channel, const cMemBlock& block)
{
    // Decoded previews wait in the tray for their channel.
    if (block.GetType() == mk::kRawPreview) {
        // The image lies over the block's own bytes, so a waiting preview keeps its block alive.
        QImage image = pictureImage(block);
        const auto* head = payloadOf<TVideoData>(block);
        if (image.isNull() || !head)
            return;
        std::lock_guard<std::mutex> guard(mLock);
        auto& previews = mTray.previews;
        if (previews.size() >= kTrayPreviews)
            previews.erase(previews.begin());
        previews.push_back(TPreview{channel, head->time, std::move(image)});
        return;
    }
    // Sound, positions and patrol records wait for the clock; stream tags tell the information
    // channel about the stream (its bit rate).
    if (mMedia.Take(channel, block))
        return;
    // Taken only after the media feeds have declined the block, so their own lock is never
    // requested under this one.
    std::lock_guard<std::mutex> guard(mLock);
    FoldInfo(channel, block);
}

void cControllerSource::FoldInfo(uint32_t channel, const cMemBlock& block)
{
    if (!channelnotes::UpdateInfo(block, mInfo[channel]))
        return;
    // Several changes between two trays list the channel once.
    if (std::find(mTray.infoChanged.begin(), mTray.infoChanged.end(), channel) == mTray.infoChanged.end())
        mTray.infoChanged.push_back(channel);
}

void cControllerSource::OnUIRequest(CModalUIItem* item)
{
    // However many streams or attempts ask, the user answers one request of the source at a time.
    mLogins.Submit(item);
}

#pragma once

#include "viewer/engine/enginepreviews.h"
#include "viewer/engine/enginesource.h"
#include "viewer/engine/mediafeeds.h"
#include "viewer/engine/livecontrol.h"

#include "platform/intake/channelinfo.h"
#include "platform/intake/vrcevent.h"
#include "platform/intake/vrcmessage.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// One source as the controller keeps it: its chain, how many engine channels use each archive
// channel, and the in-tray the chain fills from its own thread. The controller empties the tray
// in the engine thread at every tick of the clock.
class cControllerSource : public cEngineSourceSink
{
public:
    // Pictures waiting in the tray for the engine thread; beyond this the oldest untargeted one
    // goes (the engine thread takes them every tick, so only a stalled engine thread reaches it).
    static constexpr size_t kTrayPictures = 64;
    // Messages and event lists waiting in the tray, likewise bounded.
    static constexpr size_t kTrayNotes = 256;

    struct TPicture
    {
        uint32_t channel = 0;
        uint64_t timeMs = 0;
        QImage image;
        bool target = false;
    };
    // Preview pictures and activity answers waiting, likewise bounded (the newest stay).
    static constexpr size_t kTrayPreviews = 16;
    static constexpr size_t kTrayActivity = 16;

    struct TPreview
    {
        uint32_t channel = 0;
        uint64_t timeMs = 0;
        QImage image;
    };
    struct TActivity
    {
        uint32_t channel = 0;
        enginepreviews::TGist gist;
    };
    struct TTray
    {
        std::vector<TPicture> pictures;
        std::vector<std::pair<uint32_t, VRCMessage>> messages;
        std::vector<std::pair<uint32_t, VRCEventList>> events;
        // The information of each archive channel, with those that changed since the last tray.
        std::map<uint32_t, ChannelInfo> info;
        std::vector<uint32_t> infoChanged;
        std::vector<TPreview> previews;
        std::vector<TActivity> activity;
    };

    explicit cControllerSource(const TEngineSourceKey& key);
    ~cControllerSource() override;

    const TEngineSourceKey& Key() const { return mKey; }
    cEngineSource& Engine() { return *mEngine; }
    // Sound, positions and patrol records of the chain, held for the clock.
    cMediaFeeds& Media() { return mMedia; }

    // Counts a user of an archive channel; the first one adds the channel to the chain.
    bool Acquire(uint32_t channel, QString& error);
    // The last user of an archive channel removes it from the chain.
    void Release(uint32_t channel);
    bool Unused() const { return mUsers.empty(); }

    // Set when the chain has channels that have not been positioned yet.
    bool needsSeek = false;

    // Forgets the pictures waiting in the tray: they belong to the position before a seek.
    void DropPictures();
    // What arrived since the last call; the information is the latest state of every channel.
    TTray TakeTray();

    // cEngineSourceSink, in the chain's thread.
    void OnPicture(uint32_t channel, uint64_t timeMs, const QImage& picture, bool target) override;
    void OnNotification(uint32_t channel, const cMemBlock& block) override;
    void OnData(uint32_t channel, const cMemBlock& block) override;
    void OnUIRequest(CModalUIItem* item) override;

private:
    // Under mLock.
    void FoldInfo(uint32_t channel, const cMemBlock& block);

    TEngineSourceKey mKey;
    std::map<uint32_t, int> mUsers;

    std::mutex mLock;
    TTray mTray;                              // guarded by mLock
    std::map<uint32_t, ChannelInfo> mInfo;    // guarded by mLock
    cMediaFeeds mMedia;                       // locks itself
    cLoginRequestGate mLogins;                // one login request of this source at a time

    // Last: goes first, so the chain stops before the tray it fills.
    std::unique_ptr<cEngineSource> mEngine;
};

#pragma once

#include "bricks/sources/base/sourcebrick.h"

#include "bricks/messages/catalogue/commandrecords.h"

#include <cstdint>
#include <vector>

// The source brick of archive files, folders, recorder disks and the archives of networked
// recorders. It asks its reader for the archive list, keeps the time range it gives, and holds
// back play commands until every stream has passed the same play and the range is known.
class CVRC3FileSource : public CSourceBrick
{
public:
    // Plays that never complete (the engine moved on before every stream passed them) are dropped
    // once a later one is sent; beyond this many waiting plays the oldest goes too.
    static constexpr size_t kMaxPendingPlays = 32;

    CVRC3FileSource();
    ~CVRC3FileSource() override;

    void onCreate(const TBrickConfig& config) override;
    bool onData(const cMemBlock& block) override;
    bool onCtrl(const cMemBlock& block) override;

    void GetQueueReceiver(cWorkerThreadReceiver** queue) override;
    void AddBrick(CBrick* brick) override;
    void GetTimeRange(uint64_t& start, uint64_t& end) override;
    CBrick* CreateStream(uint32_t channel) override;
    CBrick* CreateSaver(VideoSaving::TSaverParams* params) override;

    // The range is valid when set, its end is not 0 and not before its start.
    bool TimeRangeValid() const { return mStart != ~uint64_t(0) && mEnd != 0 && mEnd >= mStart; }
    size_t PendingPlays() const { return mPendingPlays.size(); }
    CBrick* Saver() const { return mSaver; }

private:
    struct TPendingPlay
    {
        uint64_t time = 0;
        uint8_t direction = kPlayForward;
        TPlaySpeed speed = 1;
        int32_t count = 0;
    };

    void OnArchives(const cMemBlock& block);
    void SendTimeRange();
    void OnCmdGetTimeRange();
    void OnChunkRequest(const cMemBlock& block);
    void OnCmdPlay(const cMemBlock& block);
    void DelayedSendPlay();
    void SendWarning(uint32_t code, const QString& title, const QString& text);
    void ClearWarning();

    uint64_t mStart = ~uint64_t(0);
    uint64_t mEnd = 0;
    bool mTimeRangeWanted = false;
    bool mPlayWanted = false;
    bool mWarningShown = false;
    bool mRangeWarningSent = false;
    std::vector<TPendingPlay> mPendingPlays;
    CBrick* mSaver = nullptr;
};

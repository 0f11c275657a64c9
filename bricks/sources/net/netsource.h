#pragma once

#include "bricks/sources/base/sourcebrick.h"

// The source brick of a networked recorder's live cameras. There is no archive list and no time
// range to wait for: plays and chunk requests go straight on, and PTZ commands reach the camera
// reader.
class CVRC3NetSource : public CSourceBrick
{
public:
    static constexpr uint64_t kLiveRangeEndMs = 10000;

    CVRC3NetSource();
    ~CVRC3NetSource() override;

    void onCreate(const TBrickConfig& config) override;
    bool onData(const cMemBlock& block) override;
    bool onCtrl(const cMemBlock& block) override;

    void GetQueueReceiver(cWorkerThreadReceiver** queue) override;
    void RemoveStream(CBrick* brick) override;
    void AddBrick(CBrick* brick) override;
    void GetTimeRange(uint64_t& start, uint64_t& end) override;
    CBrick* CreateStream(uint32_t channel) override;
};

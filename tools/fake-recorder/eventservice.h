#pragma once

#include "tools/fake-recorder/service.h"

// Selector 3: events and activity.
class cEventService : public cRecorderService
{
public:
    using cRecorderService::cRecorderService;
    void onCommand(const QByteArray& line) override;

private:
    int mChannel = -1; // the channel enabled for the next activity request
};

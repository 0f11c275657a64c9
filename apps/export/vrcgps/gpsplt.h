#pragma once

#include "apps/export/vrcgps/gpswriter.h"

// An OziExplorer track: the whole file, head and points, is written on destruction.
class cGpsPlt : public cGpsTrackCollector
{
    Q_OBJECT
public:
    using cGpsTrackCollector::cGpsTrackCollector;
    ~cGpsPlt() override;
};

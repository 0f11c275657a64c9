#pragma once

#include "apps/export/vrcgps/gpswriter.h"

// A KML 2.2 document with the track as one line string, written whole on destruction.
class cGpsKml : public cGpsTrackCollector
{
    Q_OBJECT
public:
    using cGpsTrackCollector::cGpsTrackCollector;
    ~cGpsKml() override;
};

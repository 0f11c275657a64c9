#pragma once

// The calendar side of the timeline: the step table of its scale, the texts of its tick
// labels and the day/night and weekday band. Times given here are local times already, that is
// the source's wall clock read as if it were UTC.

#include "widgets/orbstyle_export.h"

#include <QString>

namespace orbtimeline {

// Seconds between labelled ticks and between ticks of the time scale for a visible span.
struct ScaleSteps
{
    double label;
    double tick;
};

ORBSTYLE_EXPORT ScaleSteps scaleStepsFor(double zoom);

// "hh:mm:ss" off the minute, "hh:mm" off midnight, else the date "dd/mm/yyyy"; empty when the
// time cannot be broken down.
ORBSTYLE_EXPORT QString tickLabel(qint64 local);

// The band brush of a moment: 0 weekend day, 2 weekend night, 3 weekday day, 5 weekday night
// (night before 06:00 and from 18:00); -1 when the time cannot be broken down.
ORBSTYLE_EXPORT int bandBrushIndex(qint64 local);

} // namespace orbtimeline

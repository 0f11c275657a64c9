/*
 * Turns a zoom value into tick spacings, and a count of wall-clock seconds into a label or a band
 * number, keeping no state between calls. Both time functions share one UTC breakdown, so times
 * that are local already get no second zone shift. A failed breakdown comes back as an empty text
 * or -1.
 */
#include "widgets/timeline/timescale.h"

#include <QCoreApplication>

#include <ctime>

namespace orbtimeline {

namespace {

struct StepRow
{
    double zoomFrom;
    ScaleSteps steps;
};

// Rows must stay in ascending zoomFrom, because the lookup stops at the first row above the zoom.
constexpr StepRow kSteps[] = {
    {12, {10, 1}},
    {60, {30, 5}},
    {120, {60, 10}},
    {300, {120, 10}},
    {600, {240, 30}},
    {1800, {600, 60}},
    {3600, {1800, 600}},
    {10800, {3600, 900}},
    {21600, {10800, 1800}},
    {43200, {21600, 3600}},
    {86400, {43200, 3600}},
    {259200, {86400, 7200}},
    {518400, {172800, 43200}},
    {1036800, {432000, 86400}},
    {2592000, {864000, 172800}},
    {5184000, {1728000, 345600}},
    {10368000, {3628800, 604800}},
};

bool brokenDown(qint64 t, std::tm* out)
{
    const time_t tt = time_t(t);
    return gmtime_r(&tt, out) != nullptr;
}

QString translated(const char* text)
{
    return QCoreApplication::translate("OrbTimelineView", text);
}

} // namespace

ScaleSteps scaleStepsFor(double zoom)
{
    ScaleSteps steps{1, 1};
    // The last row not above the zoom wins: 100 passes 12 and 60, stops at 120 and yields {30, 5}.
    // Below 12 the one-second steps stay.
    for (const StepRow& row : kSteps) {
        if (row.zoomFrom > zoom)
            break;
        steps = row.steps;
    }
    return steps;
}

QString tickLabel(qint64 local)
{
    std::tm f{};
    if (!brokenDown(local, &f))
        return QString();
    // Seconds are tested first, so 00:00:05 shows its seconds and not the date.
    if (f.tm_sec != 0)
        return QString::asprintf(qPrintable(translated("%02d:%02d:%02d")), f.tm_hour, f.tm_min, f.tm_sec);
    if (f.tm_min != 0 || f.tm_hour != 0)
        return QString::asprintf(qPrintable(translated("%02d:%02d")), f.tm_hour, f.tm_min);
    return QString::asprintf(qPrintable(translated("%02d/%02d/%04d")), f.tm_mday, f.tm_mon + 1,
                             f.tm_year + 1900);
}

int bandBrushIndex(qint64 local)
{
    std::tm f{};
    if (!brokenDown(local, &f))
        return -1;
    const bool weekday = f.tm_wday != 0 && f.tm_wday != 6;
    const bool night = f.tm_hour < 6 || f.tm_hour >= 18;
    return (night ? 2 : 0) + (weekday ? 3 : 0);
}

} // namespace orbtimeline

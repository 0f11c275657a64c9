#pragma once

#include "platform/nmea/nmea.h"

#include <QByteArrayView>
#include <QGeoPositionInfo>
#include <QList>

#include <cstdint>
#include <memory>

class cMemBlock;

// GPS positions for the GPS channels: the recorder's NMEA sentences on channel 253 reach the
// end of its chain as text blocks ("ETxt"; a source that opens the channel as raw binary gives
// "BRaw" with the same bytes). They are read by the NMEA reader the GPS export tool uses.
namespace gpsdata {

inline constexpr int kGpsChannel = 253;
// The position attribute that holds the fix quality: the number of satellites in use (from the
// GGA sentences). The map counts a fix as good from 3 up, the fewest a position is computed
// from; before the receiver has reported a count the attribute is absent.
inline constexpr int kQualityAttribute = 1000;

// A position as the viewer reads it: coordinate with altitude, UTC time stamp, ground speed
// (m/s, attribute GroundSpeed = 1), course (Direction) and the fix quality.
QGeoPositionInfo toPosition(const nmea_data& fix);

struct sPosition
{
    uint64_t timeMs = 0; // the block's recorded time
    QGeoPositionInfo position;
};

// One GPS channel's sentences in the order the blocks arrive; a sentence may be split across
// blocks. Sentences without a fix, with a wrong checksum or cut short give no position.
class cGpsFeed
{
public:
    cGpsFeed();
    ~cGpsFeed();

    // The positions the block's text completes, oldest first (the last is the newest); none for
    // a block of any other kind or too short to hold its head.
    QList<sPosition> take(const cMemBlock& block);
    QList<QGeoPositionInfo> takeText(QByteArrayView text);
    // After a seek: the text of a sentence cut by it is not joined to the next block's, and the
    // fix read before it is forgotten.
    void restart();

private:
    std::unique_ptr<cNmea> mReader;
    QList<QGeoPositionInfo> mRead;
};

} // namespace gpsdata

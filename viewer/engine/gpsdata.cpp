/*
 * Turns the blocks of a GPS channel into positions. take picks the text and the recorded time out
 * of a block, and takeText feeds the text to the NMEA reader. The reader's signal has no receiver
 * context, so its handler runs directly inside slot_Data and fills mRead before that call returns.
 */
#include "viewer/engine/gpsdata.h"

#include "bricks/messages/catalogue/blocks.h"

#include <QDateTime>
#include <QGeoCoordinate>
#include <QTimeZone>

#include <cmath>
#include <utility>

namespace gpsdata {

QGeoPositionInfo toPosition(const nmea_data& fix)
{
    const QGeoCoordinate where(fix.latitude, fix.longitude, fix.altitude);
    // Date and time are added as seconds since the epoch and rounded to whole milliseconds: a sum
    // of 1000.25 becomes 1000250.
    const qint64 ms = std::llround((fix.date + fix.time) * 1000.0);
    QGeoPositionInfo p(where, QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()));
    p.setAttribute(QGeoPositionInfo::GroundSpeed, fix.speed);
    p.setAttribute(QGeoPositionInfo::Direction, fix.course);
    if (fix.satellites >= 0)
        p.setAttribute(QGeoPositionInfo::Attribute(kQualityAttribute), fix.satellites);
    return p;
}

cGpsFeed::cGpsFeed()
{
    restart();
}

cGpsFeed::~cGpsFeed() = default;

void cGpsFeed::restart()
{
    // A new reader drops the half-read sentence, and the old connection goes with the old reader,
    // so the signal must be connected again.
    mReader = std::make_unique<cNmea>();
    QObject::connect(mReader.get(), &cNmea::signal_Data,
                     [this](const nmea_data& fix) { mRead.append(toPosition(fix)); });
}

QList<QGeoPositionInfo> cGpsFeed::takeText(QByteArrayView text)
{
    mRead.clear();
    mReader->slot_Data(text.toByteArray());
    return std::exchange(mRead, {});
}

QList<sPosition> cGpsFeed::take(const cMemBlock& block)
{
    uint64_t time = 0;
    QByteArrayView text;
    if (block.GetType() == mk::kEncodedText && block.GetSize() >= sizeof(TEncodedText)) {
        const cEncodedTextBlock b(block);
        time = b.GetRecord()->time;
        text = QByteArrayView(reinterpret_cast<const char*>(b.GetExtra()), qsizetype(b.GetExtraSize()));
    } else if (block.GetType() == mk::kRawBinary && block.GetSize() >= sizeof(TRawBinaryData)) {
        const cRawBinaryBlock b(block);
        time = b.GetRecord()->time;
        text = QByteArrayView(reinterpret_cast<const char*>(b.GetExtra()), qsizetype(b.GetExtraSize()));
    } else {
        return {};
    }
    QList<sPosition> out;
    // Positions from one block share its recorded time; their own GPS time stamps may differ.
    for (const QGeoPositionInfo& p : takeText(text))
        out.append({time, p});
    return out;
}

} // namespace gpsdata

/*
 * Feeds raw bytes to the cNmea member, whose positions come back through the virtual _slot_Nmea,
 * so each writer stores or writes them its own way.
 */
#include "apps/export/vrcgps/gpswriter.h"

#include "apps/export/vrcgps/hdrtxts.h"

cGpsWriter::cGpsWriter(QObject* parent) : QObject(parent)
{
    connect(&mNmea, &cNmea::signal_Data, this, &cGpsWriter::_slot_Nmea);
}

void cGpsWriter::slot_Data(const QByteArray& bytes)
{
    mNmea.slot_Data(bytes);
}

void cGpsTrackCollector::slot_Data(int number, const QString& text)
{
    if (number == cHdrTxts::kDeviceName)
        mTrackName = QString(text).remove(QLatin1Char(','));
}

#pragma once

#include "apps/export/vrcgps/gpswriter.h"

// GPX 1.1: the head goes out with the first GPS text, a point line per position, the closing
// lines on destruction; a track without GPS text gives an empty file.
class cGpsGpx : public cGpsWriter
{
    Q_OBJECT
public:
    explicit cGpsGpx(QObject* parent = nullptr) : cGpsWriter(parent) {}
    ~cGpsGpx() override;

    void slot_Data(const QByteArray& bytes) override;
    void slot_Data(int number, const QString& text) override;
    void _slot_Nmea(const nmea_data& data) override;

private:
    QByteArray mTrackName; // UTF-8
    bool mHeaderPending = true;
};

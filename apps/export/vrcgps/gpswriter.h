#pragma once

#include "platform/nmea/nmea.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// What the three track writers share: each reads the raw GPS text through its own cNmea, takes
// the header texts, and emits the bytes of its file. The closing bytes come from the destructor,
// so the owner destroys a writer before the stage that takes its bytes.
class cGpsWriter : public QObject
{
    Q_OBJECT
public:
    explicit cGpsWriter(QObject* parent = nullptr);

public slots:
    virtual void slot_Data(const QByteArray& bytes);
    virtual void slot_Data(int number, const QString& text) = 0;
    virtual void _slot_Nmea(const nmea_data& data) = 0;

signals:
    void signal_Data(const QByteArray& bytes);

protected:
    cNmea mNmea;
};

// The PLT and KML writers gather the whole track and write it at the end; their track name is
// the device name without commas (a comma would end the name's field in the PLT form).
class cGpsTrackCollector : public cGpsWriter
{
    Q_OBJECT
public:
    using cGpsWriter::cGpsWriter;

    void slot_Data(const QByteArray& bytes) override { cGpsWriter::slot_Data(bytes); }
    void slot_Data(int number, const QString& text) override;
    void _slot_Nmea(const nmea_data& data) override { mPoints.append(data); }

protected:
    QString mTrackName;
    QList<nmea_data> mPoints;
};

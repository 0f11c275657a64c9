#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// One GPS position as the latest GGA and RMC sentences give it. `date` is the UTC midnight of the
// fix's day in seconds since 1970, so date + time is the fix's UTC moment.
struct nmea_data
{
    bool valid = false; // the last RMC sentence reported an active fix
    double time = 0;    // seconds of the day, fractions kept
    double date = 0;
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    double altitude = 0;  // metres
    double speed = 0;     // metres per second
    double course = 0;    // degrees
    int satellites = -1;  // in use, from the last GGA sentence with a fix; -1 before one
};

// Reads GPGGA, GPRMC and PGRME sentences out of text that arrives in pieces of any size and emits
// the position after every recognised sentence with a correct checksum while the fix is valid.
class cNmea : public QObject
{
    Q_OBJECT
public:
    // Text kept for a sentence still arriving; NMEA sentences are at most 82 characters.
    static constexpr qsizetype kMaxPending = 1024;

    explicit cNmea(QObject* parent = nullptr);

    const nmea_data& current() const { return mData; }

public slots:
    void slot_Data(const QByteArray& bytes);

signals:
    void signal_Data(const nmea_data& data);

private:
    // False when the sentence is skipped and changes nothing.
    bool readGga();
    bool readRmc();
    void keepTail();

    QString mBuffer;
    QList<QByteArray> mFields;
    nmea_data mData;
};

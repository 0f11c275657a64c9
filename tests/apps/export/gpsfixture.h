#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Archives made by vrc3gen and outputs read back by gpsbabel, for the exporter's tests.
namespace gpsfixture {

// A vrc3gen archive in the test folder, made once per argument list.
QString archive(const QStringList& genArgs);
// The chain of the exporter run on the archive, its output in the test folder.
QString exportTo(const QString& archive, const QString& filter, const QString& name);
QByteArray fileBytes(const QString& path);
// The payloads of the archive's channel 253, read through the container library.
QByteArray gpsPayloads(const QString& archive);

struct TPoint
{
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
    QString when; // "yyyy/MM/dd hh:mm:ss", empty where the form has no time
};
// gpsbabel's reading of a file as a track ("gpx", "ozi", "kml", "nmea").
QList<TPoint> babel(const QString& format, const QString& file);

} // namespace gpsfixture

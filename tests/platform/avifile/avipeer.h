#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// ffprobe and ffmpeg as the readers of the AVI files the tests write.
namespace avipeer {

// The "streams" of `ffprobe -show_streams`, in file order.
QList<QJsonObject> streams(const QString& path);
// The presentation times of one stream's packets ("v:0", "a:0").
QList<qint64> packetPts(const QString& path, const QString& stream);
// What `ffmpeg -v error -i FILE -f null -` prints while decoding the whole file.
QByteArray decodeErrors(const QString& path);
// Frames of the first video stream decoded by ffmpeg.
int decodedFrames(const QString& path);
// The first decoded picture as packed RGB bytes.
QByteArray firstPictureRgb(const QString& path);

} // namespace avipeer

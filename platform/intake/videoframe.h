#pragma once

#include <QDateTime>
#include <QImage>
#include <QMetaType>

// One picture of a video channel with the time it was taken (preview frames).
class VideoFrame
{
public:
    VideoFrame() = default;
    VideoFrame(const QDateTime& dateTime, const QImage& image) : mDateTime(dateTime), mImage(image) {}

    const QDateTime& dateTime() const { return mDateTime; }
    const QImage& image() const { return mImage; }

private:
    QDateTime mDateTime;
    QImage mImage;
};

Q_DECLARE_METATYPE(VideoFrame)

#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QPair>
#include <QString>

// What an information channel sends: the captions, clock and state of its source.
struct ChannelInfo
{
    QString caption1;
    QString caption2;
    QString timeZone;            // the source's zone rule text
    double frameRate = -1.0;     // frames per millisecond
    int counter = -1;            // index of the current frame
    int bitRate = -1;            // bits per second
    QDateTime sourceTime;        // time of the current frame in the source; null when unknown
    int progress = 0;            // per cent
    int status = 0;              // the source's playback operation as a speed code; 7: none
    QPair<QDateTime, QDateTime> timeRange; // start and end of the source's recording
    int maskWidth = -1;          // motion-detector mask, in cells
    int maskHeight = -1;
    QString mask;                // the mask as hexadecimal text
    double horizontalScale = 1.0; // pixel aspect: factors on the frame's width and height
    double verticalScale = 1.0;
};

Q_DECLARE_METATYPE(ChannelInfo)

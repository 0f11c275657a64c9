#pragma once

#include "platform/intake/patrol.h"

#include <QImage>
#include <QMetaType>
#include <QRect>

// What a patrol channel shows: the newest assembled panorama, the angle rectangle it covers (left
// greater than right: a pan range through 36000) and the newest track.
struct PatrolInfo
{
    QImage panorama;
    QRect rectInDegrees;
    PatrolChannelTrack track;
};

Q_DECLARE_METATYPE(PatrolInfo)

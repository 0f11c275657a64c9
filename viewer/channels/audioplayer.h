#pragma once

#include "viewer/ovfront_export.h"

#include <QObject>

class DspChannel;

// Plays the sound of one audio display channel. Both operations may be called from any thread;
// they run in the player's own thread.
class OVFRONT_EXPORT AudioPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    // Plays the given channel; null plays nothing.
    virtual bool setSource(DspChannel* channel) = 0;
    // Silences (true) or resumes (false) the output.
    virtual bool mute(bool muted) = 0;
};

#pragma once

#include <QByteArray>
#include <QMetaType>

// One block of decoded mono sound from an audio channel.
struct AudioFrame
{
    enum Format : int
    {
        Signed16 = 0,  // signed 16-bit samples, least significant byte first
        Unsigned8 = 1, // 8-bit samples, unsigned (silence is 0x80)
        NoSound = 2,
    };

    int rate = -1;         // samples per second; -1 when there is no sound
    int format = NoSound;
    QByteArray data;       // the sample bytes

    // A frame that carries sound a player can play: a known format at a positive rate.
    bool hasSound() const { return (format == Signed16 || format == Unsigned8) && rate > 0; }
};

Q_DECLARE_METATYPE(AudioFrame)

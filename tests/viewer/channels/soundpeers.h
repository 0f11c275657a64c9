#pragma once

#include <QByteArray>
#include <QString>

// Where the sound outputs of a test process go and the outside tools that make and measure sound.
namespace soundpeers {

// Points SDL at its disk output and OpenAL at its wave-file output, both in this process's
// temporary folder. Called before the first player is made; later calls change nothing.
void useFileOutputs();
QString sdlOutputPath();
QString openalOutputPath();

// Raw mono samples of a sine from ffmpeg: "s16le" or "u8".
QByteArray sine(const QString& sampleFormat, int rate, int hz, double seconds);

struct ToneReport
{
    bool ok = false;
    double seconds = 0;   // duration of the sound between the silences, read by ffprobe
    double frequency = 0; // sox's rough frequency of that sound
    QString error;
};

// The tone inside a sound file with silence around it.
ToneReport measureTone(const QString& file);

} // namespace soundpeers

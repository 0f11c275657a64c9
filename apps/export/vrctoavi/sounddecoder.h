#pragma once

#include "bricks/decoders/adpcm/imaadpcm.h"

#include <QByteArray>
#include <QObject>

#include <vector>

namespace vrcexport {

// A sound channel into 16-bit mono samples at 11,025 Hz: IMA ADPCM (two samples a byte, high
// nibble first, the state running on between payloads) or 16-bit PCM, as the channel's codec
// says, resampled from the channel's "-rate=". A two-byte ADPCM payload is a silence mark holding
// the number of silent samples.
class cAdpcmDecoder : public QObject
{
    Q_OBJECT
public:
    static constexpr int kOutputRate = 11025;
    static constexpr int kMaxSilence = 65535; // samples of one silence mark (its 16-bit value)

    explicit cAdpcmDecoder(QObject* parent = nullptr);

public slots:
    // ADPCM at the output rate.
    bool create();
    // The channel's codec ("pcm" for 16-bit PCM, else ADPCM) and options ("-rate=").
    bool create(const QString& codec, const QString& options);
    void append(const QByteArray& bytes);

signals:
    void onData(const QByteArray& samples);

private:
    void resampleInto(const int16_t* in, qsizetype n, QByteArray& out);

    TImaAdpcmState mState;
    bool mPcm = false;
    int mRate = kOutputRate;
    int16_t mPrevious = 0; // last input sample of the previous payload
    double mPhase = 0;     // position of the next output, 0 at mPrevious
    std::vector<int16_t> mSamples;
};

} // namespace vrcexport

/*
 * Decodes each payload into mSamples, converts it to the output rate and emits it at once.
 * create() chooses the format and rate and clears the running state, so it has to come before the
 * first payload of a stream. The ADPCM state, the last sample and the phase then carry over from
 * one payload to the next.
 */
#include "apps/export/vrctoavi/sounddecoder.h"

#include <QRegularExpression>

#include <cmath>

namespace vrcexport {

namespace {
constexpr int kMinRate = 1000, kMaxRate = 192000;
}

cAdpcmDecoder::cAdpcmDecoder(QObject* parent) : QObject(parent) {}

bool cAdpcmDecoder::create()
{
    return create(QString(), QString());
}

bool cAdpcmDecoder::create(const QString& codec, const QString& options)
{
    mState = {};
    mPcm = codec.trimmed().compare(QLatin1String("pcm"), Qt::CaseInsensitive) == 0;
    static const QRegularExpression rate(QStringLiteral("(?:^|\\s)-rate=(\\d+)"));
    const auto match = rate.match(options);
    const int r = match.hasMatch() ? match.captured(1).toInt() : kOutputRate;
    // A missing, out-of-range or unreadable rate falls back to the output rate; a number too large
    // for int converts to 0 and so ends here too.
    mRate = r >= kMinRate && r <= kMaxRate ? r : kOutputRate;
    mPrevious = 0;
    mPhase = 0;
    return true;
}

void cAdpcmDecoder::append(const QByteArray& bytes)
{
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.constData());
    const qsizetype n = bytes.size();
    // The length is little-endian: bytes 0x10 0x27 give 10000 zero samples. The ADPCM state is
    // left as it was.
    if (!mPcm && n == 2) {
        mSamples.assign(size_t(in[0] | in[1] << 8), 0);
    } else if (mPcm) {
        // An odd last byte is dropped.
        mSamples.resize(size_t(n / 2));
        for (qsizetype i = 0; i < n / 2; ++i)
            mSamples[size_t(i)] = int16_t(in[2 * i] | in[2 * i + 1] << 8);
    } else {
        mSamples.resize(size_t(2 * n));
        DecodeAdpcmBlock(mState, std::span<const uint8_t>(in, size_t(n)), mSamples);
    }
    QByteArray out;
    resampleInto(mSamples.data(), qsizetype(mSamples.size()), out);
    emit onData(out);
}

// Linear interpolation from the channel's rate; the phase and the last sample run on between
// payloads, so the output has no seams.
void cAdpcmDecoder::resampleInto(const int16_t* in, qsizetype n, QByteArray& out)
{
    if (mRate == kOutputRate) {
        out = QByteArray(reinterpret_cast<const char*>(in), n * 2);
        return;
    }
    const double step = double(mRate) / kOutputRate;
    out.reserve(qsizetype(double(n) / step + 2) * 2);
    // Position 0 is the previous payload's last sample and position k is in[k - 1], so at(k + 1)
    // stays inside the input while k < n.
    auto at = [&](qsizetype k) { return k == 0 ? mPrevious : in[k - 1]; };
    while (n > 0 && mPhase < double(n)) {
        const auto k = qsizetype(mPhase);
        const double f = mPhase - double(k);
        const auto v = int16_t(std::lround(at(k) * (1 - f) + at(k + 1) * f));
        const char b[2] = {char(v), char(uint16_t(v) >> 8)};
        out.append(b, 2);
        mPhase += step;
    }
    if (n > 0) {
        // Moves the origin to this payload's last sample. With step 2, phase 0 and 3 samples,
        // outputs fall at 0 and 2, the phase reaches 4 and the next payload starts at 1.
        mPhase -= double(n);
        mPrevious = in[n - 1];
    }
}

} // namespace vrcexport

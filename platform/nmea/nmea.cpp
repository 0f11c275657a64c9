#include "platform/nmea/nmea.h"

#include "platform/nmea/nmeafields.h"

#include <QRegularExpression>

namespace {

constexpr double kKnotsToMetresPerSecond = 0.514444444;
// GGA and RMC both read fields 0 to 8.
constexpr qsizetype kFieldsRead = 9;

// The status "V" of an RMC sentence is in the character set, so a lost fix is seen as such.
const QRegularExpression& sentencePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("[^$]*\\$(GPGGA|GPRMC|PGRME)([0-9.,AENMSWV+-]+)\\*([0-9ABCDEF]{2,2})"));
    return pattern;
}

double signedCoordinate(const QByteArray& value, const QByteArray& hemisphere, const char positive)
{
    const double v = nmeafields::coordinate(value);
    return hemisphere == QByteArray(1, positive) ? v : -v;
}

} // namespace

cNmea::cNmea(QObject* parent) : QObject(parent) {}

void cNmea::slot_Data(const QByteArray& bytes)
{
    mBuffer += QString::fromLatin1(bytes);
    mBuffer.remove(QLatin1Char('\r'));
    mBuffer.remove(QLatin1Char('\n'));
    for (;;) {
        const QRegularExpressionMatch m = sentencePattern().match(mBuffer);
        if (!m.hasMatch())
            break;
        const QByteArray name = m.captured(1).toLatin1();
        const QByteArray fields = m.captured(2).toLatin1();
        if (nmeafields::checksum(name + fields) == m.captured(3).toLatin1()) {
            mFields = fields.split(',');
            mFields.removeFirst();
            bool used = true;
            if (name == "GPGGA")
                used = readGga();
            else if (name == "GPRMC")
                used = readRmc();
            if (used && mData.valid)
                emit signal_Data(mData);
        }
        mBuffer.remove(0, m.capturedEnd(0));
    }
    keepTail();
}

// Text before the last "$" can no longer start a sentence.
void cNmea::keepTail()
{
    const qsizetype dollar = mBuffer.lastIndexOf(QLatin1Char('$'));
    if (dollar < 0 || mBuffer.size() - dollar > kMaxPending)
        mBuffer.clear();
    else
        mBuffer.remove(0, dollar);
}

bool cNmea::readGga()
{
    if (mFields.size() < kFieldsRead)
        return false;
    // No fix (quality 0) or no position: nothing to take over.
    if (nmeafields::number(mFields[5]) == 0 || mFields[0].isEmpty() || mFields[1].isEmpty() ||
        mFields[3].isEmpty())
        return false;
    mData.time = nmeafields::timeOfDay(mFields[0]);
    mData.latitude = signedCoordinate(mFields[1], mFields[2], 'N');
    mData.longitude = signedCoordinate(mFields[3], mFields[4], 'E');
    mData.altitude = nmeafields::number(mFields[8]);
    // Receivers track at most a few dozen satellites; any other count is no count.
    const double satellites = nmeafields::number(mFields[6]);
    mData.satellites = !mFields[6].isEmpty() && satellites >= 0 && satellites <= 99 ? int(satellites) : -1;
    return true;
}

bool cNmea::readRmc()
{
    if (mFields.size() < kFieldsRead)
        return false;
    mData.valid = mFields[1] == "A";
    if (!mData.valid)
        return true;
    mData.time = nmeafields::timeOfDay(mFields[0]);
    mData.latitude = signedCoordinate(mFields[2], mFields[3], 'N');
    mData.longitude = signedCoordinate(mFields[4], mFields[5], 'E');
    mData.speed = nmeafields::number(mFields[6]) * kKnotsToMetresPerSecond;
    mData.course = nmeafields::number(mFields[7]);
    mData.date = nmeafields::dateUtc(mFields[8]);
    return true;
}

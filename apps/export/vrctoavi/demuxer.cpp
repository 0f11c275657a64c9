/*
 * Hands each archive record to the decoder registered for its channel, calling "create" and
 * "append" by name, so a decoder only needs slots with matching signatures. A header comes first:
 * it prepares the decoders and delivers the device and channel names. Index records then set the
 * base second of the clock, and video records add their own offset to it. Each new time goes out
 * through the timer signal and to the decoder under kTimeKey before the picture it belongs to.
 */
#include "apps/export/vrctoavi/demuxer.h"

#include <QMetaObject>

namespace vrcexport {

namespace {
constexpr uint8_t kVideo = 1, kSound = 2, kText = 4;
}

QByteArray fieldText(const QByteArray& field)
{
    // A field that fills its whole width has no NUL and is returned as it is.
    const qsizetype nul = field.indexOf('\0');
    return nul < 0 ? field : field.left(nul);
}

cVrc3Demuxer::cVrc3Demuxer(QObject* parent) : QObject(parent) {}

QString cVrc3Demuxer::decoderName(const QByteArray& codec)
{
    const QByteArray c = fieldText(codec);
    if (c == "mjpeg" || c == "mjpe") // recorders write the four-character form
        return QStringLiteral("mjpeg");
    if (c == "H264")
        return QStringLiteral("h264");
    // Any other codec text, an empty one included, is taken as MPEG-4.
    return QStringLiteral("mpeg4");
}

QString cVrc3Demuxer::encodingName(const QByteArray& options)
{
    const QByteArray o = fieldText(options);
    if (o == "-koi8")
        return QStringLiteral("KOI-8");
    return QStringLiteral("UTF-8");
}

void cVrc3Demuxer::hdr_slot(const HDR_T& header)
{
    mHeader = header;
    // The decoder map is read only after this signal, so directly connected receivers can still
    // clear it and register decoders for the new header.
    emit onCreate();
    for (const HDR_STREAM_T& s : mHeader.streams) {
        QObject* d = mDecoders.value(s.channel);
        if (!d)
            continue;
        switch (s.type) {
        case kVideo:
            QMetaObject::invokeMethod(d, "create", Qt::DirectConnection, Q_ARG(QString, decoderName(s.codec)));
            break;
        // The two-text form is tried first; a decoder without such a slot makes the call return
        // false and gets the plain create().
        case kSound:
            // The sound decoder follows the channel's codec and rate.
            if (!QMetaObject::invokeMethod(d, "create", Qt::DirectConnection,
                                           Q_ARG(QString, QString::fromUtf8(fieldText(s.codec))),
                                           Q_ARG(QString, QString::fromUtf8(fieldText(s.options)))))
                QMetaObject::invokeMethod(d, "create", Qt::DirectConnection);
            break;
        case kText:
            QMetaObject::invokeMethod(d, "create", Qt::DirectConnection, Q_ARG(QString, encodingName(s.options)));
            break;
        default:
            break;
        }
    }
    // If the header has no such text, value() gives an empty one and the encoding falls back to
    // UTF-8.
    const QString headerEncoding = encodingName(mHeader.texts.value(1));
    if (QObject* d = mDecoders.value(kDeviceNameKey)) {
        QMetaObject::invokeMethod(d, "create", Qt::DirectConnection, Q_ARG(QString, headerEncoding));
        QMetaObject::invokeMethod(d, "append", Qt::DirectConnection, Q_ARG(QByteArray, mHeader.device));
    }
    if (QObject* d = mDecoders.value(kTimeKey))
        QMetaObject::invokeMethod(d, "create", Qt::DirectConnection,
                                  Q_ARG(QString, QString::fromUtf8(fieldText(mHeader.texts.value(2)))));
    for (const HDR_STREAM_T& s : mHeader.streams) {
        // Streams of type 0 are skipped; the name of channel 2 goes to the decoder under key 1002.
        QObject* d = s.type ? mDecoders.value(kChannelNameKey + s.channel) : nullptr;
        if (!d)
            continue;
        QMetaObject::invokeMethod(d, "create", Qt::DirectConnection, Q_ARG(QString, headerEncoding));
        QMetaObject::invokeMethod(d, "append", Qt::DirectConnection, Q_ARG(QByteArray, s.name));
    }
}

void cVrc3Demuxer::idx_slot(const IDX_T& index)
{
    mIndex = index;
    forwardTime(quint64(index.time) * 1000);
}

void cVrc3Demuxer::data_slot(const DATA_T& data)
{
    QObject* d = mDecoders.value(data.channel);
    if (!d)
        return;
    // Only pictures move the clock between index records: index time 100 and offset 40 give 100040
    // ms. This must come before the append, so that the time is out when the picture is decoded.
    if (data.streamType == kVideo)
        forwardTime(quint64(mIndex.time) * 1000 + data.timeOffset);
    QMetaObject::invokeMethod(d, "append", Qt::DirectConnection, Q_ARG(QByteArray, data.payload));
}

void cVrc3Demuxer::forwardTime(quint64 ms)
{
    emit timer(ms);
    if (QObject* d = mDecoders.value(kTimeKey))
        QMetaObject::invokeMethod(d, "append", Qt::DirectConnection, Q_ARG(quint64, ms));
}

} // namespace vrcexport

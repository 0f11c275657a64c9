#pragma once

#include "apps/export/common/exportrecords.h"

#include <QMap>
#include <QObject>

namespace vrcexport {

// Routes the parser's records to the decoders registered by channel, prepares them at every
// header and turns the archive's index and frame times into a millisecond clock.
class cVrc3Demuxer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDeviceNameKey = 998;
    static constexpr int kTimeKey = 999;
    static constexpr int kChannelNameKey = 1000; // + channel

    explicit cVrc3Demuxer(QObject* parent = nullptr);

    // Not owned; stays registered until create().
    void setDecoder(int key, QObject* decoder) { mDecoders.insert(key, decoder); }

    static QString decoderName(const QByteArray& codec);
    static QString encodingName(const QByteArray& options);

public slots:
    void hdr_slot(const vrcexport::HDR_T& header);
    void idx_slot(const vrcexport::IDX_T& index);
    void data_slot(const vrcexport::DATA_T& data);
    void create() { mDecoders.clear(); }

signals:
    void timer(quint64 ms);
    void onCreate();

private:
    void forwardTime(quint64 ms);

    QMap<int, QObject*> mDecoders;
    HDR_T mHeader;
    IDX_T mIndex;
};

// The text of a NUL-ended field as the parser keeps it.
QByteArray fieldText(const QByteArray& field);

} // namespace vrcexport

#pragma once

#include "apps/export/common/datasplitter.h"
#include "apps/export/common/exportrecords.h"

#include <QMap>
#include <QObject>

namespace vrcexport {

// The export tools' archive parser: fed the archive in blocks of any size, it finds header, index
// and data units, joins pieces of a packet and hands every complete unit on from inside append(),
// in stream order. Malformed bytes are skipped; a receiver may throw a non-empty QString to abort,
// which append() passes on. The record signals have a second name, signal_Data, and append() a
// second name, slot_Data, for the GPS exporter's chain.
class cVrc3Parser : public QObject
{
    Q_OBJECT
public:
    enum class eState
    {
        SeekingHeader,
        SeekingIndex,
        ReadingData
    };

    // A joined packet never grows beyond this; a longer run of pieces is dropped.
    static constexpr qsizetype kMaxJoinedPayload = 64 * 1024 * 1024;

    explicit cVrc3Parser(QObject* parent = nullptr, qsizetype maxJoinedPayload = kMaxJoinedPayload);

    eState state() const { return mState; }
    const HDR_T& header() const { return mHeader; }

    // As append(), with the bytes read from the device straight into the parser's buffer (a
    // reader of whole files saves a copy); returns the device's read result.
    qint64 appendFrom(QIODevice& device, qint64 max);

public slots:
    void append(const QByteArray& bytes);
    void slot_Data(const QByteArray& bytes) { append(bytes); }

signals:
    void onHDR(const vrcexport::HDR_T& header);
    void onIDX(const vrcexport::IDX_T& index);
    void onDATA(const vrcexport::DATA_T& data);
    void signal_Data(const vrcexport::HDR_T& header);
    void signal_Data(const vrcexport::IDX_T& index);
    void signal_Data(const vrcexport::DATA_T& data);

private:
    void parse();
    void parseHdr();
    void readHeader();
    void parseIdx();
    bool parseData(); // false: more bytes needed
    // Drops bytes up to the first of the accepted sync words; throws when none is buffered.
    void skipToSync(unsigned mask);
    void joinAndEmit(DATA_T& data);
    void emitData(const DATA_T& data);

    cDataSplitter mBuffer;
    eState mState = eState::SeekingHeader;
    HDR_T mHeader;
    IDX_T mIndex;
    DATA_T mPacket;
    QMap<uint8_t, DATA_T> mPending; // first pieces by channel
    qsizetype mMaxJoined;
};

} // namespace vrcexport

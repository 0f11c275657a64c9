/*
 * Keeps a fixed-size identifier entry for each table row, found by position alone. The table is
 * written first, and an index that cannot be opened does not stop the pass from being stored.
 */
#include "apps/parking/models/passindexwriter.h"

#include "apps/parking/models/scanmodel.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/records/recordbytes.h"

QByteArray PassIndexWriter::entry(const QString& deviceId)
{
    QByteArray bytes(parkingfiles::kIndexEntrySize, '\0');
    parkingbytes::writeText(bytes.data(), parkingfiles::kIndexEntrySize, deviceId);
    return bytes;
}

bool PassIndexWriter::append(ScanModel& model, const Scan& pass, const QString& deviceId)
{
    if (model.fileName().isEmpty())
        return false;
    if (!mFile.isOpen()) {
        mFile.setFileName(model.indexFileName());
        if (!mFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return model.appendRecord(pass);
    }
    if (!model.appendRecord(pass))
        return false;
    // With 32-byte entries the third row's belongs at byte 64. A longer file is cut there and a
    // shorter one filled with zeros, which covers rows stored before the index was opened and
    // emptied.
    const qint64 at = qint64(model.count() - 1) * parkingfiles::kIndexEntrySize;
    mFile.flush();
    if (mFile.size() != at)
        mFile.resize(at);
    if (mFile.seek(at)) {
        mFile.write(entry(deviceId));
        mFile.flush();
    }
    return true;
}

void PassIndexWriter::close()
{
    mFile.close();
}

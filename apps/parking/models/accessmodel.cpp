/*
 * Presents an access table to Qt views by reading single fields from a row at the offsets in
 * Access::Layout, without decoding the whole record. Writes work on a copy whose number is
 * transliterated, which is then handed to the base model. The base append inserts a row and calls
 * the virtual setRecord, so an appended record passes through the override here as well.
 */
#include "apps/parking/models/accessmodel.h"

#include "apps/parking/models/modelcells.h"
#include "apps/parking/records/colourtag.h"
#include "apps/parking/records/platerules.h"
#include "apps/parking/records/recordbytes.h"
#include "apps/parking/records/recordtime.h"

#include <algorithm>
#include <vector>

using L = Access::Layout;

AccessModel::AccessModel(QObject* parent) : StructureFileModel<Access>(parent) {}

AccessModel::AccessModel(const QString& fileName, QObject* parent) : StructureFileModel<Access>(parent)
{
    setFileName(fileName);
}

int AccessModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant AccessModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return QVariant();
    const int row = index.row();
    // The padding also guarantees that readU32 and readI16 get the 4 or 2 bytes they decode.
    auto field = [&](int offset, int length) {
        QByteArray bytes = readField(row, offset, length);
        bytes.resize(length, '\0'); // a short read shows zeros
        return bytes;
    };
    // Does not look at the column, so the tag in the comment colours the whole row.
    if (role == Qt::BackgroundRole)
        return modelcells::tagBackground(
            parkingbytes::readText(field(L::comment, L::commentWidth).constData(), L::commentWidth)
                .trimmed());
    const int column = index.column();
    // Editors get the date as a value, not as text; other columns offer nothing for this role.
    if (role == Qt::EditRole && (column == DateFrom || column == DateTill))
        return recordtime::fromUnsigned(
            parkingbytes::readU32(field(column == DateFrom ? L::from : L::till, 4).constData()));
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (column) {
    case Id:
        return int(parkingbytes::readI16(field(L::recordNumber, 2).constData()));
    case Number:
        return parkingbytes::readText(field(L::number, L::numberWidth).constData(), L::numberWidth).trimmed();
    case DateFrom:
    case DateTill:
        return modelcells::dateText(recordtime::fromUnsigned(
            parkingbytes::readU32(field(column == DateFrom ? L::from : L::till, 4).constData())));
    case Key:
        return parkingbytes::readText(field(L::key, L::keyWidth).constData(), L::keyWidth).trimmed();
    case Comment:
        return colourtag::stripTag(
            parkingbytes::readText(field(L::comment, L::commentWidth).constData(), L::commentWidth)
                .trimmed());
    default:
        return QVariant();
    }
}

QVariant AccessModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QStringList titles = {tr("Id"),        tr("Number"), tr("Date from"),
                                tr("Date till"), tr("Key"),    tr("Comment")};
    return modelcells::header(section, orientation, role, titles);
}

bool AccessModel::setRecord(int row, const Access& record)
{
    Access copy = record;
    copy.setNumber(platerules::transliterate(copy.number()));
    return StructureFileModel<Access>::setRecord(row, copy);
}

bool AccessModel::appendRecord(const Access& record)
{
    // Held from reading the numbers to writing the record, so no other holder of the lock can add
    // a row in between. The base append locks it again, which requires a mutex that one thread may
    // lock repeatedly.
    QMutexLocker locker(&mFileLock);
    Access copy = record;
    copy.setNumber(platerules::transliterate(copy.number()));
    const int rows = count();
    if (rows >= kMaxNumbered)
        return false;
    std::vector<int16_t> numbers;
    numbers.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        numbers.push_back(int16_t(data(cellIndex(r, Id)).toInt()));
    std::sort(numbers.begin(), numbers.end());
    if (numbers.empty()) {
        copy.setRecordNumber(1);
    } else if (numbers.back() < kMaxNumbered) {
        // Normal case, the highest number plus one: 1, 2, 7 gives 8, and 999 gives 1000.
        copy.setRecordNumber(int16_t(numbers.back() + 1));
    } else {
        // Once the highest number has reached 1000, the first gap is taken: 1, 2, 5, 1000 gives 3.
        // Equal neighbours make no gap.
        for (size_t i = 1; i < numbers.size(); ++i)
            if (numbers[i] > numbers[i - 1] + 1) {
                copy.setRecordNumber(int16_t(numbers[i - 1] + 1));
                break;
            }
    }
    return StructureFileModel<Access>::appendRecord(copy);
}

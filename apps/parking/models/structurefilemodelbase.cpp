/*
 * Serves table rows by seeking to row times record size in one open file, and tells the attached
 * views about the changes made to it. mRows is the row count the views know; it bounds reads and
 * removals, and is taken from the file size on opening, on reload() and after a removal that
 * failed. The file methods hold mFileLock while they emit model signals, and the lock is recursive
 * so that a slot run from such a signal can call back into count() or readField() on the same
 * thread.
 */
#include "apps/parking/models/structurefilemodelbase.h"

StructureFileModelBase::StructureFileModelBase(int recordSize, QObject* parent)
    : QAbstractItemModel(parent), mRecordSize(recordSize)
{
}

StructureFileModelBase::~StructureFileModelBase() = default;

QModelIndex StructureFileModelBase::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= count() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex StructureFileModelBase::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int StructureFileModelBase::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int StructureFileModelBase::count() const
{
    QMutexLocker locker(&mFileLock);
    return mRows;
}

QModelIndex StructureFileModelBase::cellIndex(int row, int column) const
{
    return index(row, column);
}

bool StructureFileModelBase::setData(const QModelIndex&, const QVariant&, int)
{
    return false;
}

QString StructureFileModelBase::fileName() const
{
    QMutexLocker locker(&mFileLock);
    return mFile ? mFile->fileName() : QString();
}

int StructureFileModelBase::rowsInFile() const
{
    // The caller must hold mFileLock. The division drops an incomplete last record: 250 bytes with
    // 100-byte records make 2 rows. The cap is there because model rows are int.
    if (!mFile)
        return 0;
    return int(qMin<qint64>(mFile->size() / mRecordSize, INT_MAX));
}

void StructureFileModelBase::setFileName(const QString& name)
{
    QMutexLocker locker(&mFileLock);
    beginResetModel();
    // The old file is closed before the new one is opened, so setting the same name again works on
    // a fresh handle.
    mFile.reset();
    rowsChanged();
    if (!name.isEmpty()) {
        auto file = std::make_unique<QFile>(name);
        // ReadWrite creates a file that does not exist yet. Unbuffered sends writes straight to
        // the system, where other handles see them. If opening fails, mFile stays null and the
        // model becomes an empty table.
        if (file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            mFile = std::move(file);
    }
    openCompanions(mFile ? name : QString());
    mRows = rowsInFile();
    endResetModel();
}

void StructureFileModelBase::reload()
{
    QMutexLocker locker(&mFileLock);
    if (rowsInFile() == mRows)
        return;
    beginResetModel();
    rowsChanged();
    mRows = rowsInFile();
    endResetModel();
}

QByteArray StructureFileModelBase::readRow(int row) const
{
    return readField(row, 0, mRecordSize);
}

QByteArray StructureFileModelBase::readField(int row, int offset, int length) const
{
    QMutexLocker locker(&mFileLock);
    // The cast keeps the offset from overflowing: row 30,000,000 of 100-byte records starts at
    // byte 3,000,000,000, beyond an int.
    if (!mFile || row < 0 || row >= mRows || !mFile->seek(qint64(row) * mRecordSize + offset))
        return QByteArray();
    return mFile->read(length);
}

bool StructureFileModelBase::writeRow(int row, const QByteArray& bytes)
{
    QMutexLocker locker(&mFileLock);
    if (!mFile || row < 0 || bytes.size() != mRecordSize || !mFile->seek(qint64(row) * mRecordSize))
        return false;
    rowsChanged();
    if (mFile->write(bytes) != mRecordSize)
        return false;
    for (int c = 0; c < columnCount(); ++c) {
        const QModelIndex cell = cellIndex(row, c);
        emit dataChanged(cell, cell);
    }
    return true;
}

bool StructureFileModelBase::insertRows(int row, int count, const QModelIndex& parent)
{
    QMutexLocker locker(&mFileLock);
    if (!mFile || parent.isValid() || count < 1 || row != mRows)
        return false;
    const qint64 oldSize = qint64(mRows) * mRecordSize;
    // The file grows before the views are told, so they never see a row that is not there.
    if (!mFile->resize(oldSize + qint64(count) * mRecordSize)) {
        // Cuts off whatever a failed growth may have added, so the file matches mRows again.
        mFile->resize(oldSize);
        return false;
    }
    beginInsertRows(QModelIndex(), row, row + count - 1);
    rowsChanged();
    mRows += count;
    endInsertRows();
    return true;
}

bool StructureFileModelBase::removeRows(int first, int last, const QModelIndex& parent)
{
    QMutexLocker locker(&mFileLock);
    if (!mFile || parent.isValid() || first < 0 || last < first || last >= mRows)
        return false;
    const int removed = last - first + 1;
    beginRemoveRows(QModelIndex(), first, last);
    rowsChanged();
    bool ok = true;
    QByteArray buffer;
    // Moves the rows behind the gap forward one at a time: removing rows 2 to 3 of 6 copies row 4
    // to 2 and row 5 to 3, then the file is cut to 4 records.
    for (int s = last + 1; s < mRows && ok; ++s) {
        ok = mFile->seek(qint64(s) * mRecordSize);
        buffer = ok ? mFile->read(mRecordSize) : QByteArray();
        if (buffer.size() < mRecordSize)
            break;
        ok = mFile->seek(qint64(s - removed) * mRecordSize) && mFile->write(buffer) == mRecordSize;
    }
    if (ok)
        ok = mFile->resize(qint64(mRows - removed) * mRecordSize);
    // The count drops even after a failure, because beginRemoveRows() has already announced the
    // removal; the reset below then corrects it.
    mRows -= removed;
    endRemoveRows();
    if (!ok) {
        // The file did not shrink: show what it holds now.
        beginResetModel();
        mRows = rowsInFile();
        endResetModel();
    }
    return ok;
}

bool StructureFileModelBase::removeRecords(int first, int last)
{
    return removeRows(first, last, QModelIndex());
}

#pragma once

#include "apps/parking/models/structurefilemodelbase.h"

// The typed face of a record table model: T is Scan or Access (116 bytes each).
template <class T> class StructureFileModel : public StructureFileModelBase
{
public:
    explicit StructureFileModel(QObject* parent = nullptr) : StructureFileModelBase(T::kSize, parent) {}

    // A new record with the row's bytes read over it; a new record past the end.
    T record(int row) const { return T::fromBytes(readRow(row)); }
    virtual bool setRecord(int row, const T& record) { return writeRow(row, record.toBytes()); }
    virtual bool appendRecord(const T& record)
    {
        QMutexLocker locker(&mFileLock);
        if (!insertRows(count(), 1))
            return false;
        return setRecord(count() - 1, record);
    }
};

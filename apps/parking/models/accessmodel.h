/*
 * Declares a table model whose cells come from the base's field reads and whose writes pass
 * through the overrides before reaching the base.
 */
#pragma once

#include "apps/parking/models/structurefilemodel.h"
#include "apps/parking/records/access.h"

// An access table (".tpa"); it numbers the records it appends and stores normalised numbers.
class AccessModel : public StructureFileModel<Access>
{
    Q_OBJECT
public:
    // The order must match the titles in headerData(); Columns, being last, is the column count.
    enum Column
    {
        Id,
        Number,
        DateFrom,
        DateTill,
        Key,
        Comment,
        Columns
    };
    // Limits the rows appendRecord accepts and marks where numbering turns from counting up to
    // filling gaps.
    static constexpr int kMaxNumbered = 1000;

    explicit AccessModel(QObject* parent = nullptr);
    AccessModel(const QString& fileName, QObject* parent);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool setRecord(int row, const Access& record) override;
    bool appendRecord(const Access& record) override;
};

/*
 * Declares the pass table model and the state behind it: an optional index file and a one-row
 * cache that the const data() may refill.
 */
#pragma once

#include "apps/parking/models/structurefilemodel.h"
#include "apps/parking/records/scan.h"

#include <QFile>

#include <memory>

// A pass table (".tpp") with its companion index of recorder identifiers.
class ScanModel : public StructureFileModel<Scan>
{
    Q_OBJECT
public:
    // Positions match the titles in headerData(), so a new column needs a title at the same place;
    // Columns is the count.
    enum Column
    {
        Date,
        Number,
        InAccessList,
        AccessGranted,
        KarnId,
        Comment,
        Key,
        Columns
    };

    explicit ScanModel(QObject* parent = nullptr);
    ScanModel(const QString& fileName, QObject* parent);
    ~ScanModel() override;

    QString indexFileName() const;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    void openCompanions(const QString& tableName) override;
    void rowsChanged() override;

private:
    void cacheRow(int row) const;

    // Null when no table is named or the index could not be opened; KarnId cells are then empty.
    std::unique_ptr<QFile> mIndex;
    QString mIndexName;
    // -1 means nothing is cached; otherwise the mutable members below describe this row.
    mutable int mCachedRow = -1;
    mutable Scan mCached;
    mutable QString mCachedId;
    mutable QVariant mCachedBackground; // the same for every cell of the row
};

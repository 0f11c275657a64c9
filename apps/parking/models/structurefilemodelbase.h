#pragma once

#include <QAbstractItemModel>
#include <QByteArray>
#include <QFile>
#include <QRecursiveMutex>
#include <QString>

#include <memory>

// A flat table model over a file of fixed-size records: no copy of the table is kept, every cell
// read reads the file and every change is written at once. The row count is taken from the file
// size when a file is opened (or reload() is called) and then follows the model's own changes, so
// views are told of every change. The file handle is shared by the GUI thread and table workers;
// every file operation runs under one lock.
class StructureFileModelBase : public QAbstractItemModel
{
    Q_OBJECT
public:
    StructureFileModelBase(int recordSize, QObject* parent = nullptr);
    ~StructureFileModelBase() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    // A flat table: items have no children.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Appends count zeroed records; only at the end of the table (row == count()).
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Note: the second argument is the LAST row to remove, both bounds included.
    bool removeRows(int first, int last, const QModelIndex& parent = QModelIndex()) override;

    QString fileName() const;
    int recordSize() const { return mRecordSize; }

public slots:
    virtual void setFileName(const QString& name);
    int count() const;
    QModelIndex cellIndex(int row, int column) const;
    bool removeRecords(int first, int last);
    // Takes the row count from the file again after other code wrote to it.
    void reload();

protected:
    // The bytes of a row, shorter at the end of the file, empty without a file.
    QByteArray readRow(int row) const;
    QByteArray readField(int row, int offset, int length) const;
    bool writeRow(int row, const QByteArray& bytes);
    // Opens or closes what belongs to the table beside it (called under the lock, in a reset).
    virtual void openCompanions(const QString& tableName) {}
    // The rows changed through the model: cached rows are stale.
    virtual void rowsChanged() {}

    mutable QRecursiveMutex mFileLock;

private:
    int rowsInFile() const;

    std::unique_ptr<QFile> mFile;
    int mRows = 0;
    const int mRecordSize;
};

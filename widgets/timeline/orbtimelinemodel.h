#pragma once

#include "widgets/orbstyle_export.h"

#include <QAbstractItemModel>

// A flat list of seconds, one row per second with its time of day, that fits the item-view side
// of the timeline view (five rows per item). The suite's own timeline never uses a model.
class ORBSTYLE_EXPORT OrbTimelineModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit OrbTimelineModel(QObject* parent = nullptr);

    // One hundred hours of seconds. Views already showing the model are not told.
    void setSource();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    int m_rows = 0;
};

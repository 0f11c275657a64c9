/*
 * Serves a one-column list whose contents are computed from the row number, so the row count is
 * the only state. It stays 0 until setSource is called, and until then index returns invalid
 * indexes and hasChildren returns false.
 */
#include "widgets/timeline/orbtimelinemodel.h"

#include <QTime>

OrbTimelineModel::OrbTimelineModel(QObject* parent) : QAbstractItemModel(parent) {}

void OrbTimelineModel::setSource()
{
    m_rows = 360000;
}

int OrbTimelineModel::rowCount(const QModelIndex&) const
{
    return m_rows;
}

int OrbTimelineModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QModelIndex OrbTimelineModel::index(int row, int column, const QModelIndex&) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= 1)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex OrbTimelineModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

bool OrbTimelineModel::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && m_rows != 0;
}

Qt::ItemFlags OrbTimelineModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsEnabled;
}

QVariant OrbTimelineModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows || index.column() != 0)
        return QVariant();
    // The time wraps at midnight: row 90000 leaves 3600 and shows 01:00:00.
    return QTime(0, 0).addSecs(index.row() % 86400);
}

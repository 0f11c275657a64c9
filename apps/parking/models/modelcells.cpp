/*
 * Turns dates, colour tags and header titles into the values Qt views ask for, with an empty
 * result where there is nothing to show.
 */
#include "apps/parking/models/modelcells.h"

#include "apps/parking/records/colourtag.h"

#include <QBrush>
#include <QLocale>

namespace modelcells {

QString dateText(const QDateTime& time)
{
    return time.isValid() ? QLocale().toString(time.toLocalTime(), QLatin1String(kDateFormat)) : QString();
}

QVariant tagBackground(const QString& comment)
{
    const QColor colour = colourtag::colourFor(colourtag::tagNumber(comment));
    // An empty variant leaves the cell to the view's own background.
    return colour.isValid() ? QVariant(QBrush(colour)) : QVariant();
}

QVariant header(int section, Qt::Orientation orientation, int role, const QStringList& titles)
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    // Rows ignore the titles: section 0 shows 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= titles.size())
        return QVariant();
    return titles.at(section);
}

} // namespace modelcells

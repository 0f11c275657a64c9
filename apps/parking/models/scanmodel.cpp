/*
 * Shows passes from a table file together with the recorder identifier kept at the same row
 * position in a companion index. data() decodes a whole row once into mutable cache members and
 * serves further cells of that row from them, since a view asks for many roles and columns in
 * turn. rowsChanged() invalidates the cache, and openCompanions() binds the index to a table name.
 * data() holds mFileLock while it fills and reads the cache.
 */
#include "apps/parking/models/scanmodel.h"

#include "apps/parking/models/modelcells.h"
#include "apps/parking/records/colourtag.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/records/recordbytes.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

#include <array>

ScanModel::ScanModel(QObject* parent) : StructureFileModel<Scan>(parent) {}

ScanModel::ScanModel(const QString& fileName, QObject* parent) : StructureFileModel<Scan>(parent)
{
    setFileName(fileName);
}

ScanModel::~ScanModel() = default;

QString ScanModel::indexFileName() const
{
    QMutexLocker locker(&mFileLock);
    return mIndexName;
}

int ScanModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

void ScanModel::openCompanions(const QString& tableName)
{
    mIndex.reset();
    mIndexName.clear();
    if (tableName.isEmpty())
        return;
    mIndexName = parkingfiles::indexFileName(tableName);
    // The class opens the index for reading nowhere else, so a missing file is created empty
    // first; otherwise identifiers would stay blank until the next call, even after a writer had
    // filled it.
    if (!QFile::exists(mIndexName)) {
        QFile create(mIndexName);
        create.open(QIODevice::WriteOnly);
    }
    auto index = std::make_unique<QFile>(mIndexName);
    if (index->open(QIODevice::ReadOnly))
        mIndex = std::move(index);
}

void ScanModel::rowsChanged()
{
    // Valid rows start at 0, so -1 matches none and the next cell is decoded anew, even for the
    // same row.
    mCachedRow = -1;
    mCached = Scan();
}

// Call with mFileLock held, because it overwrites the members that data() reads.
void ScanModel::cacheRow(int row) const
{
    if (row == mCachedRow)
        return;
    mCachedRow = row;
    // A short read leaves the rest of a new record.
    mCached = Scan::fromBytes(readRow(row));
    // Changes the cached copy for display; record() does not take this step.
    mCached.transliterateNumber();
    mCachedBackground = modelcells::tagBackground(mCached.comment());
    mCachedId.clear();
    // With 32-byte entries row 2 is read from byte 64. Past the end of a short index the read
    // yields nothing and the identifier stays empty.
    if (mIndex && mIndex->seek(qint64(row) * parkingfiles::kIndexEntrySize)) {
        std::array<char, parkingfiles::kIndexEntrySize> entry{};
        const qint64 got = mIndex->read(entry.data(), entry.size());
        if (got > 0)
            mCachedId = parkingbytes::readText(entry.data(), int(entry.size())).trimmed();
    }
}

QVariant ScanModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return QVariant();
    QMutexLocker locker(&mFileLock);
    cacheRow(index.row());
    const Scan& s = mCached;
    const int column = index.column();
    if (role == Qt::BackgroundRole)
        return mCachedBackground;
    if (role == Qt::ForegroundRole) {
        if (column != InAccessList && column != AccessGranted)
            return QVariant();
        const bool yes = column == InAccessList ? s.inList() : s.granted();
        if (!yes)
            return QColor(Qt::red);
        // Without a GUI application there is no palette to ask, so black is used.
        return qGuiApp ? QGuiApplication::palette().color(QPalette::WindowText) : QColor(Qt::black);
    }
    if (role == Qt::EditRole) {
        switch (column) {
        case Date:
            return s.time();
        case InAccessList:
            return s.inList();
        case AccessGranted:
            return s.granted();
        default:
            return QVariant();
        }
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (column) {
    case Date:
        return modelcells::dateText(s.time());
    case Number: {
        QString number = s.number();
        // Both ? and * are displayed as #, so A1?3* shows as A1#3#; the cached number is
        // untouched.
        number.replace(QLatin1Char('?'), QLatin1Char('#')).replace(QLatin1Char('*'), QLatin1Char('#'));
        return number;
    }
    case InAccessList:
        return s.inList() ? tr("Yes") : tr("No");
    case AccessGranted:
        return s.granted() ? tr("Yes") : tr("No");
    case KarnId:
        return mCachedId;
    case Comment:
        return colourtag::stripTag(s.comment());
    case Key:
        return s.key();
    default:
        return QVariant();
    }
}

QVariant ScanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QStringList titles = {
        tr("Date"),    tr("Number"), tr("In access list"), tr("Access granted"), tr("Karn ID"),
        tr("Comment"), tr("Key")};
    return modelcells::header(section, orientation, role, titles);
}

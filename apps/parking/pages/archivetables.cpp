// The archive page's table operations: a recorder's archive by interval with its photos, dumps
// and text loaded and saved, the table hand-over between worker and GUI thread, and the archive
// temporary folder.
#include "apps/parking/pages/archivewidget.h"

#include "apps/parking/link/getfile.h"
#include "apps/parking/link/parkingevents.h"
#include "apps/parking/models/passindexwriter.h"
#include "apps/parking/models/scanmodel.h"
#include "apps/parking/pages/archiveintervaldialog.h"
#include "apps/parking/pages/passdetails.h"
#include "apps/parking/pages/tablesave.h"
#include "apps/parking/pages/tabletext.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/records/textlines.h"
#include "apps/parking/settings/parkingsettings.h"
#include "apps/parking/widgets/addressdialog.h"
#include "apps/parking/widgets/errorbrowser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>

namespace {

// Limits when another try may start, not how long one takes: a try that fails after 9 seconds is
// still followed by another.
constexpr int kDeviceIdWindowMs = 10000;

// The text is both the entry in the file dialog and the value compared with the chosen filter, so
// both uses must take it from here.
QString dumpFilter()
{
    return ArchiveWidget::tr("Dump file (*%1)").arg(QLatin1String(parkingfiles::kPassTableExt));
}

QString textFilter()
{
    return ArchiveWidget::tr("Comma separated values file (*.csv)");
}

// A pass table read straight from its file.
struct PassFile
{
    QFile file;
    qint64 rows = 0;

    bool open(const QString& name)
    {
        file.setFileName(name);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Whole records only; an incomplete one at the end is not counted.
        rows = file.size() / Scan::kSize;
        return true;
    }
    // Each call seeks and reads one record, with nothing cached, so a large table costs no memory.
    // The caller keeps row within 0 and rows - 1.
    Scan at(qint64 row)
    {
        file.seek(row * Scan::kSize);
        return Scan::fromBytes(file.read(Scan::kSize));
    }
};

} // namespace

void ArchiveWidget::post(int percent)
{
    // Workers call this from their own thread. The event queue takes ownership of the event and
    // delivers it to customEvent() on the GUI thread.
    QCoreApplication::postEvent(this, new ProgressEvent(percent));
}

void ArchiveWidget::setTable(const QString& fileName)
{
    // The proxy is detached while the model changes files, so it sorts and filters the new table
    // once, on being attached again.
    proxyModel->setSourceModel(nullptr);
    model_->setFileName(fileName);
    proxyModel->setSourceModel(model_);
    // Reports the switch to a worker that may be waiting in handOver(); it has to come after the
    // model has the new file open.
    mHandOver.switched();
}

void ArchiveWidget::handOver(const QString& fileName)
{
    // For worker threads: the switch itself is done by setTable() on the GUI thread, which owns
    // the models and the view.
    mHandOver.handOver([&] { emit setTableThreaded(fileName); });
}

void ArchiveWidget::startWorker(QString (ArchiveWidget::*function)(QString), const QString& argument,
                                QObject* parent)
{
    mWorker = new Worker(this, function, argument, parent);
    connect(mWorker, &QThread::finished, this, &ArchiveWidget::threadFinished);
    // Every start makes this connection again; UniqueConnection keeps the cancel button from
    // collecting one more call with each worker.
    connect(cancelProgress, &QPushButton::clicked, this, &ArchiveWidget::finishThread, Qt::UniqueConnection);
    mWorker->start(QThread::InheritPriority);
}

void ArchiveWidget::loadTableFromNet()
{
    // An empty address makes the other overload ask the user for one.
    loadTableFromNet(QString());
}

void ArchiveWidget::loadTableFromNet(const QString& given)
{
    // One worker at a time: mWorker is set back to null in threadFinished(), after the earlier run
    // has ended.
    if (mWorker)
        return;
    QString address = given;
    if (!address.isEmpty()) {
        // A given address loads without questions, and the reset dialog then stands for the whole
        // archive.
        intervalDialog->reset();
    } else {
        AddressDialog dialog(this);
        dialog.exec();
        address = dialog.address();
        if (address.isEmpty())
            return;
        // Offers the interval of the previous load again. After clearTable() both times are null
        // and the dialog keeps its own values.
        if (beginTime.isValid() && endTime.isValid()) {
            intervalDialog->setBegin(beginTime);
            intervalDialog->setEnd(endTime);
        }
        intervalDialog->move(mapToGlobal(rect().center()) - intervalDialog->rect().center());
        if (intervalDialog->exec() != QDialog::Accepted)
            return;
    }
    post(0);
    stackedWidget->setCurrentWidget(busyPage);
    const Settings* s = Settings::instance();
    const QString temp = s ? s->archiveTempFile() : QString();
    const bool onTemp = tablesave::sameFile(model_->fileName(), temp);
    {
        // The worker copies these values under the same lock before it downloads the archive.
        QMutexLocker locker(&stateLock);
        if (model_->count() == 0 || !onTemp) {
            beginTime = intervalDialog->begin();
            endTime = intervalDialog->end();
            loadPhotos = intervalDialog->loadPhotosChecked();
        }
        allArchive = intervalDialog->allArchive();
    }
    // When the temporary table is already the one shown, its files stay, because the worker
    // appends new rows to them.
    if (!onTemp)
        clearArchiveTemp();
    // Opening the table here also creates the temporary file when it is missing. The worker later
    // writes to it through a handle of its own.
    setTable(temp);
    startWorker(&ArchiveWidget::getTableFromNetwork, address, nullptr);
}

QString ArchiveWidget::getTableFromNetwork(QString address)
{
    const QString busy = tr("Karn is busy now. Please try again later.");
    Settings* s = Settings::instance();
    if (!s)
        return busy;

    // The recorder's identifier: its settings file, asked for again and again for a while.
    QString deviceId;
    {
        QTemporaryFile ini(QDir::tempPath() + QStringLiteral("/karnparking-XXXXXX.ini"));
        QElapsedTimer since;
        since.start();
        bool fetched = false;
        if (ini.open()) {
            // At least one try is made. The loop ends on success, on a stop request, or when a try
            // fails after the time window has passed.
            do {
                // Each try starts with an empty file, so bytes left by a failed one cannot mix
                // with the next answer.
                ini.resize(0);
                ini.seek(0);
                GetFile get(address);
                fetched = get.getInto(QStringLiteral("/etc/streams.ini"), ini);
            } while (!fetched && since.elapsed() < kDeviceIdWindowMs && !stopped());
            // QSettings opens the file by name through another handle, so buffered bytes have to
            // reach the disk first.
            ini.flush();
        }
        if (fetched) {
            const QSettings values(ini.fileName(), QSettings::IniFormat);
            deviceId = values.value(QStringLiteral("common/deviceid")).toString();
        }
        // A recorder without a readable identifier does not end the load; its rows are indexed
        // under this text instead.
        if (deviceId.isEmpty())
            deviceId = tr("Not defined");
    }

    QDateTime from, to;
    bool all = true;
    bool photos = true;
    {
        // The values are copied so that the lock is not held during the download, when the GUI
        // thread needs it to request a stop.
        QMutexLocker locker(&stateLock);
        all = allArchive;
        from = beginTime;
        to = endTime;
        photos = loadPhotos;
    }

    // The whole archive goes to a file of its own first, so a failed or stopped download leaves
    // the shown table as it was. The file is removed when the function returns.
    QTemporaryFile downloaded(QDir::tempPath() + QStringLiteral("/karnparking-XXXXXX.tpp"));
    if (!downloaded.open())
        return downloaded.errorString();
    {
        GetFile get(address);
        if (!get.getInto(s->karnArchivePath(), downloaded))
            return get.error();
    }
    // An empty result is also what success returns, so stopping is not reported as an error.
    if (stopped())
        return QString();
    // PassFile opens the download by name, so what is still buffered must be written out before.
    downloaded.flush();

    PassFile table;
    if (!table.open(downloaded.fileName()))
        return table.file.errorString();
    qint64 first = 0;
    qint64 last = table.rows; // one past the end
    if (!all) {
        // The archive is in ascending time order: the first row not before the begin, and the
        // first row after the end.
        auto bound = [&table](auto before) {
            qint64 lo = 0, hi = table.rows;
            while (lo < hi) {
                const qint64 mid = lo + (hi - lo) / 2;
                if (before(table.at(mid).time()))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return lo;
        };
        first = bound([&from](const QDateTime& t) { return t < from; });
        last = bound([&to](const QDateTime& t) { return !(to < t); });
    }

    const QString temp = s->archiveTempFile();
    {
        // The block closes both files at its end, which writes their buffers out before the model
        // counts the rows. Append mode keeps the rows of earlier loads.
        QFile out(temp);
        QFile index(parkingfiles::indexFileName(temp));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
            return out.errorString();
        if (!index.open(QIODevice::WriteOnly | QIODevice::Append))
            return index.errorString();
        const QByteArray entry = PassIndexWriter::entry(deviceId);
        // Each pass gets one index entry in the same order, so an entry belongs to the row with
        // its number. The entry is the same throughout because all rows come from one recorder.
        for (qint64 row = first; row < last; ++row) {
            const Scan pass = table.at(row);
            if (out.write(pass.data(), Scan::kSize) != Scan::kSize)
                return out.errorString();
            if (index.write(entry) != entry.size())
                return index.errorString();
        }
    }

    // Opens the table again so that the appended rows are counted and shown before the slower
    // photo loading begins.
    handOver(temp);
    if (!createPhotoDirs(s->archiveTempDirectory(), QString()).isEmpty())
        return busy;
    post(1);

    // The photos of the rows just taken, newest first; the rows are read again from the
    // download rather than kept, however many there are.
    const qint64 n = last - first;
    if (photos && n > 0) {
        const QString base = QFileInfo(temp).baseName();
        int posted = 1;
        qint64 done = 0;
        for (qint64 row = last - 1; row >= first; --row) {
            // Stopping here keeps the rows already handed over; just the remaining photos are left
            // out.
            if (stopped())
                return QString();
            const Scan pass = table.at(row);
            GetFile get(address, s->archivePhotoPath(pass, base));
            get.get(s->recorderPhotoPath(pass));
            // Counted whether or not the photo arrived, so a photo missing on the recorder neither
            // ends the load nor holds up the progress.
            ++done;
            // With 200 rows, the 100th gives 9900 / 200 = 49 and posts 50; the last gives 99 and
            // posts 100. An event is posted just when the value changes, which keeps a long table
            // from flooding the queue.
            const int p = int((99 * done) / n);
            if (p != posted) {
                post(p + 1);
                posted = p;
            }
        }
    }
    setSource(address);
    return QString();
}

void ArchiveWidget::loadTableFromFile()
{
    if (mWorker)
        return;
    QString filter = dumpFilter();
    const Settings* s = Settings::instance();
    const QString name = QFileDialog::getOpenFileName(
        this, tr("Open thoroughfare table from file"), s ? s->lastLoadedArchiveFile() : QString(),
        dumpFilter() + QStringLiteral(";;") + textFilter(), &filter);
    if (name.isEmpty())
        return;
    // Done after the dialog, so cancelling the choice leaves the current table in place.
    clearTable();
    post(0);
    stackedWidget->setCurrentWidget(busyPage);
    // The loader follows the filter chosen in the dialog, not the suffix of the file name.
    startWorker(filter == textFilter() ? &ArchiveWidget::loadTableFromCSVFile
                                       : &ArchiveWidget::loadTableFromDatFile,
                name, this);
}

QString ArchiveWidget::loadTableFromDatFile(QString fileName)
{
    // The chosen file itself becomes the table; its rows are not copied to the temporary folder.
    handOver(fileName);
    if (Settings* s = Settings::instance())
        s->setLastLoadedArchiveFile(QFileInfo(fileName).absolutePath());
    setSource(tr("local"));
    post(100);
    return QString();
}

QString ArchiveWidget::loadTableFromCSVFile(QString fileName)
{
    Settings* s = Settings::instance();
    if (!s)
        return QString();
    const QString temp = s->archiveTempFile();
    // The check must come before the open below, which would empty the source before it was read.
    if (tablesave::sameFile(temp, fileName))
        return tablesave::ontoItselfError();
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return out.errorString();
    QFile text(fileName);
    if (!text.open(QIODevice::ReadOnly))
        return text.errorString();
    // Keeps the divisor of the progress above zero for an empty file.
    const qint64 size = std::max<qint64>(1, text.size());
    QTextStream in(&text);
    QString header;
    // The first record holds the column titles and is dropped.
    tabletext::readRecord(in, header);
    Scan pass;
    int posted = 0;
    QString line;
    while (tabletext::readRecord(in, line)) {
        const QStringList fields = tabletext::splitRecord(line);
        // A record that gives no pass is skipped, so one bad line does not lose the rest of the
        // table.
        if (!tabletext::passFromFields(fields, pass))
            continue;
        if (out.write(pass.data(), Scan::kSize) != Scan::kSize)
            return out.errorString();
        const int p = int((100 * in.pos()) / size);
        if (p != posted) {
            post(p);
            posted = p;
        }
    }
    // Closing writes the buffered rows out, so the model finds all of them when it takes its row
    // count from the file size.
    out.close();
    handOver(temp);
    s->setLastLoadedArchiveFile(QFileInfo(fileName).absolutePath());
    setSource(tr("local"));
    return QString();
}

void ArchiveWidget::saveTableToFile()
{
    if (mWorker)
        return;
    QString filter = dumpFilter();
    const Settings* s = Settings::instance();
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Save thoroughfare table to file"), s ? s->lastSavedArchiveFile() : QString(),
        dumpFilter() + QStringLiteral(";;") + textFilter(), &filter);
    if (name.isEmpty())
        return;
    const bool text = filter == textFilter();
    const QString target = parkingfiles::withSuffix(name, text ? QStringLiteral(".csv")
                                                               : QLatin1String(parkingfiles::kPassTableExt));
    const QString live = model_->fileName();
    const QString liveIndex = live.isEmpty() ? QString() : parkingfiles::indexFileName(live);
    // Both the typed name and the name with its suffix are compared, since the first is removed
    // below and the second is written by the worker. Either could otherwise destroy the shown
    // table or its index.
    for (const QString& f : {live, liveIndex})
        if (tablesave::sameFile(f, name) || tablesave::sameFile(f, target)) {
            ErrorBrowser::showError(tr("Error"), tablesave::ontoItselfError(), this);
            return;
        }
    QFile::remove(name);
    post(0);
    stackedWidget->setCurrentWidget(busyPage);
    startWorker(text ? &ArchiveWidget::saveTableToCSVFile : &ArchiveWidget::saveTableToDatFile, target, this);
}

QString ArchiveWidget::saveTableToDatFile(QString fileName)
{
    const QString error = tablesave::copyFile(model_->fileName(), fileName);
    if (!error.isEmpty())
        return error;
    tablesave::copyFile(model_->indexFileName(), parkingfiles::indexFileName(fileName));
    if (Settings* s = Settings::instance())
        s->setLastSavedArchiveFile(QFileInfo(fileName).absolutePath());
    post(1);
    // Passes the path of the saved table, from which copyPhotos() takes both the folder and the
    // base name.
    return copyPhotos(QFileInfo(fileName).absoluteFilePath());
}

QString ArchiveWidget::copyPhotos(QString dirName)
{
    // Despite the parameter's name this is the path of a table file: its directory receives the
    // photo folder and its base name goes into the folder's name.
    const QFileInfo target(dirName);
    const QString made = createPhotoDirs(target.absolutePath(), target.baseName());
    if (!made.isEmpty())
        return made;
    const QFileInfo shown(model_->fileName());
    const QString sourceFolder =
        shown.absolutePath() + QLatin1Char('/') + parkingfiles::photoFolderName(shown.baseName());
    const QString targetFolder =
        target.absolutePath() + QLatin1Char('/') + parkingfiles::photoFolderName(target.baseName());
    // Two tables whose names share the part before the first dot share a photo folder: a photo
    // is then its own destination and stays as it is.
    const bool sameFolder = tablesave::sameFile(sourceFolder, targetFolder);
    QStringList errors;
    const int count = model_->count();
    int posted = 1;
    for (int i = 0; i < count; ++i) {
        const QString name = model_->record(i).photoFileName();
        const QString source = sourceFolder + QLatin1Char('/') + name;
        // A pass without a photo is normal and no error.
        if (!QFileInfo::exists(source))
            continue;
        // In a shared folder the removal below would delete the source photo itself.
        if (!sameFolder) {
            const QString destination = targetFolder + QLatin1Char('/') + name;
            // QFile::copy() refuses to overwrite, so an older photo of the same name has to go
            // first.
            QFile::remove(destination);
            QFile file(source);
            // Errors are gathered and the copying goes on, so one failing photo does not hold back
            // the others.
            if (!file.copy(destination))
                errors << file.errorString();
        }
        // The 99LL makes this a 64-bit product; as an int it would overflow beyond about 21
        // million rows. Row 25 of 50 gives 49 and posts 50.
        const int p = int((99LL * i) / count);
        if (p != posted) {
            post(p + 1);
            posted = p;
        }
    }
    return errors.join(QLatin1Char('\n'));
}

QString ArchiveWidget::saveTableToCSVFile(QString fileName)
{
    if (tablesave::sameFile(fileName, model_->fileName()))
        return tablesave::ontoItselfError();
    // The text goes to a temporary file that commit() moves to the target name, so a half-written
    // table does not appear there.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const int count = model_->count();
    {
        // The stream lives in a block of its own: its destructor flushes the remaining text into
        // the file, which must happen before commit().
        QTextStream out(&file);
        out << tabletext::joinLine(tabletext::passHeader());
        int posted = 1;
        for (int i = 0; i < count; ++i) {
            out << '\n' << tabletext::passLine(model_->record(i));
            const int p = int((100LL * i) / count);
            if (p != posted) {
                post(p);
                posted = p;
            }
        }
    }
    if (!file.commit())
        return file.errorString();
    if (Settings* s = Settings::instance())
        s->setLastSavedArchiveFile(QFileInfo(fileName).absolutePath());
    return QString();
}

QString ArchiveWidget::createPhotoDirs(const QString& path)
{
    return createPhotoDirs(path, QString());
}

QString ArchiveWidget::createPhotoDirs(const QString& path, const QString& prefix)
{
    // An empty prefix stands for the base name of the table the model has open.
    const QString base = prefix.isEmpty() ? QFileInfo(model_->fileName()).baseName() : prefix;
    const QDir dir(path);
    const QString folder = parkingfiles::photoFolderName(base);
    // An existing folder counts as success. mkdir() makes a single level, so path itself must
    // exist. An empty result means the folder is there.
    if (dir.exists(folder) || dir.mkdir(folder))
        return QString();
    return tr("Can't create dir");
}

void ArchiveWidget::clearArchiveTemp()
{
    const Settings* s = Settings::instance();
    if (!s)
        return;
    passdetails::clearOwnFiles(s->archiveTempDirectory());
    // Downloads append to the index, so entries left from an earlier table would shift against the
    // rows of the next one.
    QFile::remove(parkingfiles::indexFileName(s->archiveTempFile()));
}

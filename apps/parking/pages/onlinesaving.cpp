// The on-line page's files: the table saved as a dump or as text, one photo saved, and the
// temporary folder cleared.
#include "apps/parking/pages/onlinewidget.h"

#include "apps/parking/models/scanmodel.h"
#include "apps/parking/pages/passdetails.h"
#include "apps/parking/pages/tablesave.h"
#include "apps/parking/pages/tabletext.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/settings/parkingsettings.h"
#include "apps/parking/widgets/errorbrowser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTableView>
#include <QTextStream>

namespace {

QString dumpFilter()
{
    return OnLineWidget::tr("Dump file (*%1)").arg(QLatin1String(parkingfiles::kPassTableExt));
}

QString textFilter()
{
    return OnLineWidget::tr("Comma separated values file (*.csv)");
}

} // namespace

QStringList OnLineWidget::liveFiles() const
{
    // The constructor calls clearTempData() before it creates the model, so there may be no files
    // to name yet.
    if (!mModel)
        return {};
    return {mModel->fileName(), mModel->indexFileName()};
}

void OnLineWidget::clearTempData()
{
    const Settings* s = Settings::instance();
    if (s)
        passdetails::clearOwnFiles(s->onLineTempDirectory(), liveFiles());
}

void OnLineWidget::saveTableToFile()
{
    // A second save must not start while one runs, since mWorker holds a single thread and
    // threadFinished() only accepts that one.
    if (mModel->count() == 0 || mWorker)
        return;
    const Settings* s = Settings::instance();
    // Preselects the dump format; the dialog writes the filter the user picked back into this
    // variable.
    QString filter = dumpFilter();
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Save on-line table to file"), s ? s->lastSavedOnLineFile() : QString(),
        dumpFilter() + QStringLiteral(";;") + textFilter(), &filter);
    if (name.isEmpty())
        return;
    // The text format needs an exact match of its filter, so anything else is saved as a dump.
    const bool dump = filter != textFilter();
    const QString target = parkingfiles::withSuffix(name, dump ? QLatin1String(parkingfiles::kPassTableExt)
                                                               : QStringLiteral(".csv"));
    // The shown table and its index are never a save's target, and never removed for one.
    for (const QString& live : liveFiles())
        if (tablesave::sameFile(live, name) || tablesave::sameFile(live, target)) {
            ErrorBrowser::showError(tr("Error"), tablesave::ontoItselfError(), this);
            return;
        }
    // Must stay after the loop above, or choosing the shown table's own file would delete it.
    QFile::remove(name);
    mStack->setCurrentWidget(busyPage);
    // From here until threadFinished() clears it, a non-null mWorker also makes onPass() hold new
    // passes back, so the model does not grow while the worker reads it.
    mWorker = new Worker(this, dump ? &OnLineWidget::saveTableToDatFile : &OnLineWidget::saveTableToCSVFile,
                         target, this);
    connect(mWorker, &QThread::finished, this, &OnLineWidget::threadFinished);
    mWorker->start(QThread::InheritPriority);
}

// Runs on the worker thread when started by saveTableToFile(). Copies the table first, then its
// index and the photos; the returned text is empty on success and otherwise ends up in the error
// window through threadFinished().
QString OnLineWidget::saveTableToDatFile(QString fileName)
{
    const QString error = tablesave::copyFile(mModel->fileName(), fileName);
    if (!error.isEmpty())
        return error;
    tablesave::copyFile(mModel->indexFileName(), parkingfiles::indexFileName(fileName));
    const QString folder = QFileInfo(fileName).absolutePath();
    if (Settings* s = Settings::instance())
        s->setLastSavedOnLineFile(folder);
    return copyPhotos(folder);
}

// A folder that is already there counts as success, so saving repeatedly into one place works.
// Returns an empty text when the folder is usable.
QString OnLineWidget::createPhotoDirs(const QString& folder)
{
    const QDir dir(folder);
    const QString photos = parkingfiles::photoFolderName(QString());
    if (dir.exists(photos) || dir.mkdir(photos))
        return QString();
    return tr("Can't create dir");
}

QString OnLineWidget::copyPhotos(const QString& folder)
{
    const QString made = createPhotoDirs(folder);
    if (!made.isEmpty())
        return made;
    const QString photos = parkingfiles::photoFolderName(QString());
    const QString from = QFileInfo(mModel->fileName()).absolutePath();
    QStringList errors;
    const int rows = mModel->count();
    for (int row = 0; row < rows; ++row) {
        const QString name = mModel->record(row).photoFileName();
        const QString source = from + QStringLiteral("/%1/%2").arg(photos, name);
        // Not every pass has a picture on disk; a missing one is skipped and not reported.
        if (!QFileInfo::exists(source))
            continue;
        QFile file(source);
        // QFile::copy() does not replace an existing file, so a photo already in the target folder
        // adds a line to the returned errors. The loop goes on with the remaining rows after a
        // failure.
        if (!file.copy(folder + QStringLiteral("/%1/%2").arg(photos, name)))
            errors << file.errorString();
    }
    return errors.join(QLatin1Char('\n'));
}

QString OnLineWidget::saveTableToCSVFile(QString fileName)
{
    if (tablesave::sameFile(fileName, mModel->fileName()))
        return tablesave::ontoItselfError();
    // Writes to a temporary file that replaces the target only at commit(), so a failed save
    // leaves an earlier file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    {
        // The inner block ends the stream's life before commit(): its destructor flushes the
        // buffered text into the file, and without that the last rows could be missing.
        QTextStream out(&file);
        out << tabletext::joinLine(tabletext::passHeader());
        const int rows = mModel->count();
        // The newline is written before each row, so none follows the last one.
        for (int row = 0; row < rows; ++row)
            out << '\n' << tabletext::passLine(mModel->record(row));
    }
    if (!file.commit())
        return file.errorString();
    if (Settings* s = Settings::instance())
        s->setLastSavedOnLineFile(QFileInfo(fileName).absolutePath());
    return QString();
}

void OnLineWidget::threadFinished()
{
    auto* worker = dynamic_cast<Worker*>(sender());
    // Ignores a call that does not come from the current worker's finished signal, because the
    // code below deletes mWorker.
    if (!worker || worker != mWorker)
        return;
    const QString result = worker->result();
    if (!result.isEmpty()) {
        const QString text =
            result.contains(QLatin1String("Error="))
                ? result
                : tr("Karn is busy now. Please try again later.") + QLatin1Char('\n') + result;
        ErrorBrowser::showError(tr("Error"), text, this);
    }
    // The result has been copied out by now. Resetting mWorker ends the holding back in onPass(),
    // so it comes before the held passes are appended.
    delete mWorker;
    mWorker = nullptr;
    mStack->setCurrentWidget(basePage);
    // Passes that came in during the save are listed now, in their order.
    std::vector<Held> held;
    // Swapped into a local list because appendPass() can open a message box, which handles events
    // while this loop is still running; the list being walked must not change under it.
    held.swap(mHeld);
    for (const Held& h : held)
        appendPass(h.pass, &h.deviceId);
}

// Copies the photo of the current row. The dialog starts in the last used photo folder, or in the
// home folder without settings, with the photo's own name filled in.
void OnLineWidget::savePhoto()
{
    const QModelIndex index = tableViewOnLine->currentIndex();
    if (!index.isValid())
        return;
    const QString sep(QDir::separator());
    const QString name = mModel->record(index.row()).photoFileName();
    const QString source = QFileInfo(mModel->fileName()).absolutePath() + sep +
                           parkingfiles::photoFolderName(QString()) + sep + name;
    const Settings* s = Settings::instance();
    const QString chosen = QFileDialog::getSaveFileName(
        this, tr("Save photo to file"), (s ? s->lastSavedPhoto() : QDir::homePath()) + sep + name,
        tr("Image file (*.jpeg)"));
    if (chosen.isEmpty())
        return;
    QFile::copy(source, parkingfiles::withSuffix(chosen, QStringLiteral(".jpeg")));
}

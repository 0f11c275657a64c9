// The access-list page's local files: dumps made the table or copied from it, text imported
// into the temporary table and written from the table.
#include "apps/parking/pages/sufferednumberswidget.h"

#include "apps/parking/models/accessmodel.h"
#include "apps/parking/pages/tablesave.h"
#include "apps/parking/pages/tabletext.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/records/textlines.h"
#include "apps/parking/settings/parkingsettings.h"
#include "apps/parking/widgets/errorbrowser.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTextStream>

namespace {

QString dumpFilter()
{
    return SufferedNumbersWidget::tr("Dump file (*%1)").arg(QLatin1String(parkingfiles::kAccessTableExt));
}

QString textFilter()
{
    return SufferedNumbersWidget::tr("Comma separated values file (*.csv)");
}

} // namespace

// Asks for a file in the GUI thread and leaves the reading to a worker. The dialog writes the
// chosen filter back into filter, and that choice, not the file's suffix, decides between the dump
// and the text loader.
void SufferedNumbersWidget::loadTableFromFile()
{
    if (mWorker)
        return;
    QString filter = dumpFilter();
    const Settings* s = Settings::instance();
    const QString name = QFileDialog::getOpenFileName(
        this, tr("Open suffered table from file"), s ? s->lastLoadedSufferedFile() : QString(),
        dumpFilter() + QStringLiteral(";;") + textFilter(), &filter);
    if (name.isEmpty())
        return;
    stackedWidget->setCurrentWidget(busyPage);
    // Empties the temporary table and makes it the current one before the worker starts, so the
    // view no longer shows the old records during the load.
    clearTable(true);
    startWorker(filter == textFilter() ? &SufferedNumbersWidget::loadTableFromCSVFile
                                       : &SufferedNumbersWidget::loadTableFromDatFile,
                name, this, true);
}

// Runs in the worker, also for the load at start-up. Nothing is copied: the named dump itself
// becomes the table, so later edits go into that file.
QString SufferedNumbersWidget::loadTableFromDatFile(QString fileName)
{
    handOver(fileName);
    Settings* s = Settings::instance();
    // The temporary table is not a choice of the user, so loading it leaves the remembered folder
    // alone.
    if (s && !fileName.startsWith(s->sufferedTempDirectory()))
        s->setLastLoadedSufferedFile(QFileInfo(fileName).absolutePath());
    setSource(tr("local"));
    return QString();
}

// Runs in the worker: converts the text into fixed-size records in the temporary table file, then
// hands that file to the model. A returned text is an error for endWorker() to show; an empty one
// means success.
QString SufferedNumbersWidget::loadTableFromCSVFile(QString fileName)
{
    Settings* s = Settings::instance();
    if (!s)
        return QString();
    const QString temp = s->sufferedTempFile();
    // Opening the temporary file for writing truncates it, so it can't be its own source.
    if (tablesave::sameFile(temp, fileName))
        return tablesave::ontoItselfError();
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return out.errorString();
    out.resize(0);
    QFile text(fileName);
    if (!text.open(QIODevice::ReadOnly))
        return text.errorString();
    QTextStream in(&text);
    QString header;
    // The first record holds the column titles and is dropped.
    tabletext::readRecord(in, header);
    QString line;
    while (tabletext::readRecord(in, line)) {
        Access record;
        // A line that does not make a valid record is skipped, and the import goes on with the
        // next one.
        if (!tabletext::accessFromFields(tabletext::splitRecord(line), record))
            continue;
        if (out.write(record.data(), Access::kSize) != Access::kSize)
            return out.errorString();
    }
    // Closed first, so that buffered records are on disk before the model opens the file.
    out.close();
    handOver(temp);
    s->setLastLoadedSufferedFile(QFileInfo(fileName).absolutePath());
    setSource(tr("local"));
    return QString();
}

// Settles the target and its checks in the GUI thread, then lets a worker write. The filter chosen
// in the dialog decides both the suffix and the format.
void SufferedNumbersWidget::saveTableToFile()
{
    if (mWorker)
        return;
    QString filter = dumpFilter();
    const Settings* s = Settings::instance();
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Save suffered table to file"), s ? s->lastSavedSufferedFile() : QString(),
        dumpFilter() + QStringLiteral(";;") + textFilter(), &filter);
    if (name.isEmpty())
        return;
    const bool text = filter == textFilter();
    const QString target = parkingfiles::withSuffix(
        name, text ? QStringLiteral(".csv") : QLatin1String(parkingfiles::kAccessTableExt));
    // The table being edited is never removed or written over by its own save.
    if (tablesave::sameFile(mModel->fileName(), name) || tablesave::sameFile(mModel->fileName(), target)) {
        ErrorBrowser::showError(tr("Error"), tablesave::ontoItselfError(), this);
        return;
    }
    QFile::remove(name);
    stackedWidget->setCurrentWidget(busyPage);
    startWorker(text ? &SufferedNumbersWidget::saveTableToCSVFile
                     : &SufferedNumbersWidget::saveTableToDatFile,
                target, this, false);
}

QString SufferedNumbersWidget::saveTableToDatFile(QString fileName)
{
    const QString error = tablesave::copyFile(mModel->fileName(), fileName);
    if (!error.isEmpty())
        return error;
    // The folder is remembered only after a successful copy, so a failed save does not change
    // where the next dialog opens.
    if (Settings* s = Settings::instance())
        s->setLastSavedSufferedFile(QFileInfo(fileName).absolutePath());
    return QString();
}

// Runs in the worker and writes the records in file order. As it reads the file and not the view,
// records hidden by the filter are written too.
QString SufferedNumbersWidget::saveTableToCSVFile(QString fileName)
{
    if (tablesave::sameFile(fileName, mModel->fileName()))
        return tablesave::ontoItselfError();
    // The worker reads the table file through a handle of its own.
    QFile table(mModel->fileName());
    if (!table.open(QIODevice::ReadOnly))
        return table.errorString();
    // QSaveFile collects the text in a temporary file and puts it under the final name at
    // commit(), so a failed write leaves no half-written target.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    {
        // The stream lives in a block of its own: its destructor flushes the last text into the
        // file, which must happen before commit().
        QTextStream out(&file);
        QStringList header;
        for (int c = 0; c < AccessModel::Columns; ++c)
            header << mModel->headerData(c, Qt::Horizontal).toString();
        out << tabletext::joinLine(header);
        for (;;) {
            const QByteArray bytes = table.read(Access::kSize);
            // A read shorter than one record means the end of the table; an incomplete tail is not
            // written.
            if (bytes.size() < Access::kSize)
                break;
            out << '\n' << tabletext::accessLine(Access::fromBytes(bytes));
        }
    }
    if (!file.commit())
        return file.errorString();
    if (Settings* s = Settings::instance())
        s->setLastSavedSufferedFile(QFileInfo(fileName).absolutePath());
    return QString();
}

// The access-list page and a recorder: the recorder's list fetched into the local table, the
// local table sent, one record appended to the recorder's list, and the reload command.
#include "apps/parking/pages/sufferednumberswidget.h"

#include "apps/parking/link/getfile.h"
#include "apps/parking/link/parkingcommand.h"
#include "apps/parking/models/accessmodel.h"
#include "apps/parking/settings/parkingsettings.h"
#include "apps/parking/widgets/addressdialog.h"

#include <QDir>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryFile>

namespace {
constexpr int kDownloadTimeoutMs = 30000;
constexpr int kUploadTimeoutMs = 5000;
} // namespace

// Callers take an empty address as no choice and stop without starting a worker.
QString SufferedNumbersWidget::chooseRecorder()
{
    AddressDialog dialog(this);
    dialog.exec();
    return dialog.address();
}

void SufferedNumbersWidget::reloadKarnPassbase(const QString& address)
{
    parkingcommand::send(address, parkingcommand::kReloadAccessBase);
}

void SufferedNumbersWidget::loadTableFromNet()
{
    loadTableFromNet(QString());
}

// An empty argument means the user is to choose the recorder; a given address starts the download
// without a dialog.
void SufferedNumbersWidget::loadTableFromNet(const QString& given)
{
    if (mWorker) {
        // A download asked for while the start-up load runs follows it.
        if (!given.isEmpty())
            mPendingDownload = given;
        return;
    }
    const QString address = given.isEmpty() ? chooseRecorder() : given;
    if (address.isEmpty())
        return;
    startWorker(&SufferedNumbersWidget::getTableFromNetwork, address, nullptr, true);
    // The finished signal comes through this thread's event loop, so it can't switch back to the
    // base page before this line has run.
    stackedWidget->setCurrentWidget(busyPage);
}

// Runs in the worker. The download goes to a separate file first, so a failed transfer leaves the
// current table's records as they were and changes only the source name.
QString SufferedNumbersWidget::getTableFromNetwork(QString address)
{
    Settings* s = Settings::instance();
    const QString busy = tr("Karn is busy now. Please try again later.");
    if (!s)
        return busy;
    // The list comes into a file of our own, open from the start: no name is given up and
    // taken again.
    QTemporaryFile downloaded(QDir::tempPath() + QStringLiteral("/karnparking-XXXXXX.tpa"));
    bool ok = downloaded.open();
    if (ok) {
        GetFile get(address);
        get.setTimeout(kDownloadTimeoutMs);
        ok = get.getInto(s->karnSufferedPath(), downloaded);
        // The copy below opens the file by name, so the buffered bytes must be written out first.
        downloaded.flush();
    }
    if (!ok) {
        setSource(tr("local"));
        return busy;
    }
    // Takes the model off the temporary table before that file is removed and replaced.
    handOver(QString());
    const QString temp = s->sufferedTempFile();
    // QFile::copy() does not overwrite, so the old table has to go first.
    QFile::remove(temp);
    QFile::copy(downloaded.fileName(), temp);
    handOver(temp);
    setSource(address);
    return QString();
}

void SufferedNumbersWidget::saveTableToNet()
{
    if (mWorker)
        return;
    const QString address = chooseRecorder();
    if (address.isEmpty())
        return;
    // The name is taken here, in the GUI thread, so that the worker does not have to ask the model
    // for it.
    mUploadFile = mModel->fileName();
    startWorker(&SufferedNumbersWidget::putTableToNetwork, address, nullptr, false);
    stackedWidget->setCurrentWidget(busyPage);
}

QString SufferedNumbersWidget::putTableToNetwork(QString address)
{
    Settings* s = Settings::instance();
    const QString busy = tr("Karn is busy now. Please try again later.");
    if (!s || mUploadFile.isEmpty())
        return busy;
    GetFile put(address, mUploadFile);
    put.setTimeout(kUploadTimeoutMs);
    if (!put.put(s->karnSufferedPath()))
        return busy;
    // Sent only after a complete upload; the recorder is told to reload once the new list is in
    // place.
    reloadKarnPassbase(address);
    return QString();
}

// The check before the dialog spares the user a choice when no row is current.
void SufferedNumbersWidget::appendToKarn()
{
    if (mWorker)
        return;
    const QModelIndex current = tableViewSuffered->currentIndex();
    if (!current.isValid())
        return;
    const QString address = chooseRecorder();
    if (address.isEmpty())
        return;
    // The dialog runs its own event loop and the table may change meanwhile, so the current row is
    // read again and mapped from the view's order to the model's.
    const QModelIndex row = mProxy->mapToSource(tableViewSuffered->currentIndex());
    if (!row.isValid())
        return;
    // The worker gets its own copy of the record, independent of later edits or of a switch of the
    // table.
    mAppendRecord = mModel->record(row.row());
    startWorker(&SufferedNumbersWidget::appendRecordToKarn, address, nullptr, false);
    stackedWidget->setCurrentWidget(busyPage);
}

// Runs in the worker: fetches the recorder's list, adds mAppendRecord, sends the whole list back
// and asks for a reload. The local table takes no part. An error at any step ends the work before
// the steps that follow.
QString SufferedNumbersWidget::appendRecordToKarn(QString address)
{
    Settings* s = Settings::instance();
    if (!s)
        return tr("Karn is busy now. Please try again later.");
    QTemporaryFile file(QStringLiteral("passbase"));
    if (!file.open())
        return file.errorString();
    // Closing keeps the file on disk under its name until the object is destroyed, so the steps
    // below can open it by that name in turn.
    file.close();
    {
        // The blocks end the download object before the list is opened, and the list before the
        // upload reads the same file.
        GetFile get(address, file.fileName());
        get.setTimeout(kDownloadTimeoutMs);
        if (!get.get(s->karnSufferedPath()))
            return get.error();
    }
    {
        AccessModel list(file.fileName(), nullptr);
        // A full list takes no more records: nothing is sent then.
        if (!list.appendRecord(mAppendRecord))
            return tr("The access list of the recorder is full.");
    }
    GetFile put(address, file.fileName());
    put.setTimeout(kUploadTimeoutMs);
    if (!put.put(s->karnSufferedPath()))
        return put.error();
    reloadKarnPassbase(address);
    return QString();
}

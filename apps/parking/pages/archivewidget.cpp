/*
 * Shows a table of passes with sorting, a number filter and the photo of the current pass, and
 * keeps the window usable while a worker thread loads or saves. Rows flow from the file through
 * model_ and proxyModel to the view; a selection goes back through modelRow() to showRecord(),
 * which reads the record and finds its photo. A worker reports through progress events and hands
 * tables over by a signal, and threadFinished() brings the normal page back. stateLock guards the
 * source name and the stop flag, which both threads use.
 */
#include "apps/parking/pages/archivewidget.h"

#include "apps/parking/link/parkingevents.h"
#include "apps/parking/models/scanmodel.h"
#include "apps/parking/pages/appwindows.h"
#include "apps/parking/pages/archiveintervaldialog.h"
#include "apps/parking/pages/passdetails.h"
#include "apps/parking/pages/tablepage.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/records/platerules.h"
#include "apps/parking/settings/parkingsettings.h"
#include "apps/parking/widgets/proportionalsclalewidget.h"
#include "widgets/controls/orbprogresspie.h"

#include "ui_archivewidget.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Passes sort by time in the date column (its text, day first with the month's name, would not
// sort by time) and by their shown text elsewhere.
class PassSortProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        if (left.column() == ScanModel::Date)
            return left.data(Qt::EditRole).toDateTime() < right.data(Qt::EditRole).toDateTime();
        return QSortFilterProxyModel::lessThan(left, right);
    }
};

} // namespace

ArchiveWidget::ArchiveWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ArchiveWidgetClass>())
{
    // Removes what an earlier run may have left in the temporary folder. It needs nothing but the
    // settings, so it can run before the form exists.
    clearArchiveTemp();
    // Sets the widget pointers used from here on, so it has to come before the first of them.
    buildForm();
    photoView = new ProportionalSclaleWidget(tr("No photo"));
    auto* photoLayout = new QVBoxLayout(labelPhoto);
    photoLayout->setContentsMargins(0, 0, 0, 0);
    photoLayout->addWidget(photoView);
    model_ = new ScanModel(this);
    proxyModel = new PassSortProxy(this);
    proxyModel->setSourceModel(model_);
    proxyModel->setDynamicSortFilter(true);
    proxyModel->setFilterKeyColumn(1);
    tableViewEnter->setModel(proxyModel);
    numberValidator = new QRegularExpressionValidator(platerules::rxFull(), this);
    lineEditFilter->setValidator(numberValidator);
    contextMenu = new QMenu(tr("Add number to suffered"), tableViewEnter);
    addToSufferedAction = contextMenu->addAction(tr("Add number to suffered"));
    connect(addToSufferedAction, &QAction::triggered, this, &ArchiveWidget::addToSuffered);
    progressPie = new OrbProgressPie(busyPage);
    progressPie->setSuffix(QString());
    progressPie->installEventFilter(this);
    ui->busyLayout->addWidget(progressPie, 1, 1, Qt::AlignCenter);
    intervalDialog = new ArchiveIntervalDialog(this);

    // Connected to the model rather than the proxy, so the photo is cleared when the table itself
    // is reset.
    connect(model_, &QAbstractItemModel::modelReset, this, &ArchiveWidget::modelDataChanged);
    // The view makes a new selection model in setModel(), so this connection has to follow that
    // call.
    connect(tableViewEnter->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { showRecord(current); });
    connect(tableViewEnter, &QAbstractItemView::activated, this, &ArchiveWidget::showRecord);
    connect(tableViewEnter, &QAbstractItemView::clicked, this, &ArchiveWidget::showRecord);
    connect(tableViewEnter, &QWidget::customContextMenuRequested, this, &ArchiveWidget::menuRequested);
    connect(buttonNewTable, &QPushButton::clicked, this, &ArchiveWidget::newTable);
    connect(buttonSave, &QPushButton::clicked, this, &ArchiveWidget::saveTableToFile);
    connect(buttonLoad, &QPushButton::clicked, this, &ArchiveWidget::loadTableFromFile);
    connect(buttonLoadFromNetwork, &QPushButton::clicked, this,
            qOverload<>(&ArchiveWidget::loadTableFromNet));
    connect(checkBoxFilter, &QCheckBox::stateChanged, this, &ArchiveWidget::enableFilter);
    connect(lineEditFilter, &QLineEdit::textChanged, this, &ArchiveWidget::setFilter);
    connect(buttonSavePhoto, &QPushButton::clicked, this, &ArchiveWidget::savePhoto);
    for (QRadioButton* r : {radioButtonFull, radioButtonNotRegionalSymbols, radioButtonNotRegionalNumbers})
        connect(r, &QRadioButton::clicked, this, &ArchiveWidget::setFilter);
    // A worker emits this signal from its own thread, so the automatic connection queues the call
    // and setTable() runs in the GUI thread's event loop.
    connect(this, &ArchiveWidget::setTableThreaded, this, &ArchiveWidget::setTable);
}

ArchiveWidget::~ArchiveWidget()
{
    if (mWorker) {
        // A worker stops at its next check point; one waiting for the table hand-over is
        // released, since the GUI thread will not run the switch any more.
        finishThread();
        mHandOver.close();
        delete mWorker;
        mWorker = nullptr;
    }
    // The model must let go of the temporary table before the files around it are removed.
    clearTable();
    clearArchiveTemp();
}

void ArchiveWidget::buildForm()
{
    ui->setupUi(this);
    stackedWidget = ui->stackedWidget;
    basePage = ui->basePage;
    busyPage = ui->busyPage;
    buttonSavePhoto = ui->buttonSavePhoto;
    buttonNewTable = ui->buttonNewTable;
    buttonLoadFromNetwork = ui->buttonLoadFromNetwork;
    buttonLoad = ui->buttonLoad;
    buttonSave = ui->buttonSave;
    labelPhoto = ui->labelPhoto;
    tableViewEnter = ui->tableViewEnter;
    groupBox_2 = ui->groupBox_2;
    checkBoxFilter = ui->checkBoxFilter;
    lineEditFilter = ui->lineEditFilter;
    radioButtonFull = ui->radioButtonFull;
    radioButtonNotRegionalSymbols = ui->radioButtonNotRegionalSymbols;
    radioButtonNotRegionalNumbers = ui->radioButtonNotRegionalNumbers;
    cancelProgress = ui->cancelProgress;
}

bool ArchiveWidget::isBusy() const
{
    return stackedWidget->currentWidget() == busyPage;
}

QString ArchiveWidget::source() const
{
    // Workers set the source from their own thread, so the string is copied out under the lock.
    QMutexLocker locker(&stateLock);
    return sourceName;
}

void ArchiveWidget::setSource(const QString& name)
{
    QMutexLocker locker(&stateLock);
    sourceName = name;
}

int ArchiveWidget::modelRow(const QModelIndex& viewIndex) const
{
    // The view shows proxy rows, whose order and number change with sorting and filtering; records
    // are read by model row. The result is -1 when there is no current row, and callers must test
    // for it.
    const QModelIndex mapped = proxyModel->mapToSource(viewIndex);
    return mapped.isValid() ? mapped.row() : -1;
}

void ArchiveWidget::enableFilter(int state)
{
    if (state != 0)
        setFilter();
    else
        proxyModel->setFilterRegularExpression(QString());
    tablepage::enableFilterControls(lineEditFilter, radioButtonFull, radioButtonNotRegionalSymbols,
                                    radioButtonNotRegionalNumbers, state != 0);
}

void ArchiveWidget::setFilter()
{
    const int mode =
        tablepage::filterMode(radioButtonFull, radioButtonNotRegionalSymbols, radioButtonNotRegionalNumbers);
    // Without a usable mode the present filter and validator stay as they are.
    if (mode < 0)
        return;
    // The validator follows the mode, so it is exchanged before the text is checked against it
    // below.
    numberValidator->setRegularExpression(platerules::validatorFor(mode));
    proxyModel->setFilterRegularExpression(platerules::filterRegExp(lineEditFilter->text(), mode));
    // validate() takes text and position by reference and may change them, so it works on a copy.
    QString text = lineEditFilter->text();
    int pos = text.size();
    if (!text.isEmpty() && numberValidator->validate(text, pos) == QValidator::Invalid)
        lineEditFilter->clear();
}

void ArchiveWidget::showRecord(const QModelIndex& index)
{
    // Changing the current index emits currentChanged and enters this method again; there the
    // indexes are equal, so it goes no deeper.
    if (index != tableViewEnter->currentIndex())
        tableViewEnter->setCurrentIndex(index);
    const int row = modelRow(index);
    if (row < 0) {
        photoView->clear();
        return;
    }
    const Scan pass = model_->record(row);
    const QFileInfo table(model_->fileName());
    QString folder =
        QStringLiteral("%1/%2").arg(table.absolutePath(), parkingfiles::photoFolderName(table.baseName()));
    // A table without a photo folder of its own falls back to the folder named for an empty base
    // name.
    if (!QDir(folder).exists())
        folder = QStringLiteral("%1/%2").arg(table.absolutePath(), parkingfiles::photoFolderName(QString()));
    const QString photo = QStringLiteral("%1/%2").arg(folder, pass.photoFileName());
    photoView->setPicture(photo, passdetails::lines(pass));
    buttonSavePhoto->setEnabled(QFileInfo::exists(photo));
}

void ArchiveWidget::savePhoto()
{
    const int row = modelRow(tableViewEnter->currentIndex());
    if (row < 0)
        return;
    const Scan pass = model_->record(row);
    const QFileInfo table(model_->fileName());
    const QString sep(QDir::separator());
    const QString source = table.absolutePath() + sep + parkingfiles::photoFolderName(table.baseName()) +
                           sep + pass.photoFileName();
    Settings* s = Settings::instance();
    const QString chosen = QFileDialog::getSaveFileName(
        this, tr("Save photo to file"),
        (s ? s->lastSavedPhoto() : QDir::homePath()) + sep + pass.photoFileName(), tr("Image file (*.jpeg)"));
    if (chosen.isEmpty())
        return;
    if (s)
        s->setLastSavedPhoto(QFileInfo(chosen).absolutePath());
    QFile::copy(source, chosen);
}

void ArchiveWidget::menuRequested(const QPoint& pos)
{
    // A scroll area reports the position in viewport coordinates, so the viewport has to map it;
    // the view itself would be off by its headers.
    contextMenu->popup(tableViewEnter->viewport()->mapToGlobal(pos));
}

void ArchiveWidget::addToSuffered()
{
    const int row = modelRow(tableViewEnter->currentIndex());
    if (row < 0)
        return;
    const Scan pass = model_->record(row);
    Access access;
    access.setNumber(pass.number());
    access.setKey(pass.key());
    access.setComment(pass.comment());
    // The request is posted and handled later by the window's content, and the queue takes
    // ownership of the event. Without a frame window nothing is sent.
    if (QObject* target = appwindows::content())
        QCoreApplication::postEvent(target, new SufferedEvent(access));
}

void ArchiveWidget::newTable()
{
    clearTable();
}

void ArchiveWidget::clearTable()
{
    photoView->clear();
    // An empty name makes the model close its file, which has to happen before the temporary table
    // is removed below, since some platforms refuse to delete an open file.
    setTable(QString());
    intervalDialog->reset();
    // Null times keep loadTableFromNet() from offering the old interval again.
    beginTime = QDateTime();
    endTime = QDateTime();
    setSource(QString());
    if (const Settings* s = Settings::instance())
        QFile::remove(s->archiveTempFile());
}

void ArchiveWidget::modelDataChanged()
{
    // A reset makes earlier indexes invalid; passing an empty one drops the current row and clears
    // the photo.
    showRecord(QModelIndex());
}

QString ArchiveWidget::titleText() const
{
    return tablepage::titleText(tr("Archive view"), !model_->fileName().isEmpty() && !busyPage->isVisible(),
                                source());
}

void ArchiveWidget::updateTitle()
{
    appwindows::setDeviceName(titleText());
}

void ArchiveWidget::customEvent(QEvent* event)
{
    // The type test is what makes the cast valid, since other posted events can arrive here too.
    if (event->type() == parkingevents::Progress)
        progressPie->setProgress(static_cast<ProgressEvent*>(event)->percent());
    event->accept();
}

void ArchiveWidget::fitProgress()
{
    // Half of the shorter side, for both dimensions: a page of 800 by 600 gives a square of 300.
    const int s = std::min(busyPage->width(), busyPage->height()) / 2;
    progressPie->setFixedSize(s, s);
}

void ArchiveWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitProgress();
}

bool ArchiveWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The page may have got its final size after the last resize of this widget, so the pie is
    // fitted again when it appears.
    if (watched == progressPie && event->type() == QEvent::Show)
        fitProgress();
    return QWidget::eventFilter(watched, event);
}

void ArchiveWidget::showEvent(QShowEvent* event)
{
    updateTitle();
    event->accept();
}

void ArchiveWidget::finishThread()
{
    // Sets a flag and returns at once. The worker ends when it next asks stopped(), so a transfer
    // in progress is not cut short by this call.
    QMutexLocker locker(&stateLock);
    stopRequested = true;
}

bool ArchiveWidget::stopped()
{
    QMutexLocker locker(&stateLock);
    return stopRequested;
}

void ArchiveWidget::threadFinished()
{
    // Accepts the signal from the current worker alone; one from any other sender must not delete
    // mWorker.
    auto* worker = dynamic_cast<Worker*>(sender());
    if (!worker || worker != mWorker)
        return;
    // A load that ended with an error leaves no source name for the title.
    if (tablepage::showWorkerError(worker->result(), tr("Error"), this))
        setSource(QString());
    delete mWorker;
    mWorker = nullptr;
    stackedWidget->setCurrentWidget(basePage);
    {
        // The flag is cleared once the worker is gone, so a late press of the cancel button does
        // not stop the next one at its start.
        QMutexLocker locker(&stateLock);
        stopRequested = false;
    }
    // Comes after the page switch, because titleText() looks at whether the busy page is visible.
    updateTitle();
}

/*
 * Shows the access table through a filtering proxy and edits one record at a time in the form,
 * while loads, saves and recorder transfers run in one worker at a time. mWorker is set as long as
 * that worker exists, and other work is refused or put off until then. A worker changes the table
 * through handOver(), whose signal makes setTable() run in the GUI thread. When it finishes,
 * endWorker() shows its error, frees it, brings back the base page and appends the records that
 * addRecord() held. Rows of the view are proxy rows and are mapped before they reach mModel.
 */
#include "apps/parking/pages/sufferednumberswidget.h"

#include "apps/parking/models/accessmodel.h"
#include "apps/parking/pages/appwindows.h"
#include "apps/parking/pages/tablepage.h"
#include "apps/parking/records/platerules.h"
#include "apps/parking/settings/parkingsettings.h"

#include "ui_sufferednumberswidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimeEdit>

#include <algorithm>

namespace {

// Start of an unlimited period. Midnight of 2 January in local time lies after the 1970 epoch in
// every time zone: at UTC+14 it is still 10:00 on 1 January in UTC.
const QDateTime& defaultFrom()
{
    static const QDateTime t =
        QDateTime::fromString(QStringLiteral("02.01.1970 00:00:00"), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    return t;
}

// End of an unlimited period; showRecord() recognises it by its year and by its time of day.
const QDateTime& defaultTill()
{
    static const QDateTime t =
        QDateTime::fromString(QStringLiteral("31.12.2099 23:59:59"), QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    return t;
}

} // namespace

SufferedNumbersWidget::SufferedNumbersWidget(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::SufferedNumbersWidgetClass>())
{
    // Must come first: it fills the widget pointers that the rest of the constructor uses.
    buildForm();
    groupBox_2->hide();
    mModel = new AccessModel(this);
    mProxy = new QSortFilterProxyModel(mModel);
    mProxy->setSourceModel(mModel);
    mProxy->setDynamicSortFilter(true);
    // Column 1 is the one that the expression from setFilter() is matched against.
    mProxy->setFilterKeyColumn(1);
    tableViewSuffered->setModel(mProxy);
    // Emitted from a worker, the signal is queued to the GUI thread, where the model and the view
    // live. It has to be connected before the start-up load below, which already uses it.
    connect(this, &SufferedNumbersWidget::setTableThreaded, this, &SufferedNumbersWidget::setTable);
    // Started with load set to false, so it ends in saveThreadFinished(), where a download asked
    // for in the meantime is begun.
    if (const Settings* s = Settings::instance())
        startWorker(&SufferedNumbersWidget::loadTableFromDatFile, s->sufferedTempFile(), this, false);
    dateEditFrom->setDate(QDate::currentDate());
    dateEditTill->setDate(QDate::currentDate());
    mFilterValidator = new QRegularExpressionValidator(platerules::rxFull(), this);
    lineEditFilter->setValidator(mFilterValidator);
    mNumberValidator = new QRegularExpressionValidator(platerules::rxQ(), this);
    lineEditNumber->setValidator(mNumberValidator);
    mMenu = new QMenu(tr("Append to Karn"), tableViewSuffered);
    mAppendAction = mMenu->addAction(tr("Append to Karn"), this, &SufferedNumbersWidget::appendToKarn);

    // The selection model exists only after setModel(). setTable() changes the proxy's source and
    // not the view's model, so this connection lasts through table switches.
    connect(tableViewSuffered->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { showRecord(current); });
    // A click on the row that is already current changes no index; this connection fills the form
    // again from the stored record in that case.
    connect(tableViewSuffered, &QAbstractItemView::clicked, this, &SufferedNumbersWidget::showRecord);
    connect(tableViewSuffered, &QWidget::customContextMenuRequested, this,
            &SufferedNumbersWidget::menuRequested);
    connect(buttonNewTable, &QPushButton::clicked, this, qOverload<>(&SufferedNumbersWidget::clearTable));
    connect(buttonSave, &QPushButton::clicked, this, &SufferedNumbersWidget::saveTableToFile);
    connect(buttonSaveToNetwork, &QPushButton::clicked, this, &SufferedNumbersWidget::saveTableToNet);
    connect(buttonLoad, &QPushButton::clicked, this, &SufferedNumbersWidget::loadTableFromFile);
    connect(buttonLoadFromNetwork, &QPushButton::clicked, this,
            qOverload<>(&SufferedNumbersWidget::loadTableFromNet));
    connect(buttonNew, &QPushButton::clicked, this, &SufferedNumbersWidget::newRecord);
    connect(buttonDelete, &QPushButton::clicked, this, &SufferedNumbersWidget::deleteRecord);
    connect(buttonApply, &QPushButton::clicked, this, &SufferedNumbersWidget::applyRecord);
    connect(checkBoxFilter, &QCheckBox::stateChanged, this, &SufferedNumbersWidget::enableFilter);
    connect(lineEditFilter, &QLineEdit::textChanged, this, &SufferedNumbersWidget::setFilter);
    for (QRadioButton* r : {radioButtonFull, radioButtonNotRegionalSymbols, radioButtonNotRegionalNumbers})
        connect(r, &QRadioButton::clicked, this, &SufferedNumbersWidget::setFilter);
}

// The hand-over is closed before the worker is deleted: the worker may be in the middle of one,
// and the switch it asked for needs this thread's event loop, which does not run here.
SufferedNumbersWidget::~SufferedNumbersWidget()
{
    if (mWorker) {
        mHandOver.close();
        delete mWorker;
        mWorker = nullptr;
    }
}

void SufferedNumbersWidget::buildForm()
{
    ui->setupUi(this);
    stackedWidget = ui->stackedWidget;
    basePage = ui->basePage;
    busyPage = ui->busyPage;
    buttonNewTable = ui->buttonNewTable;
    buttonLoadFromNetwork = ui->buttonLoadFromNetwork;
    buttonSaveToNetwork = ui->buttonSaveToNetwork;
    buttonLoad = ui->buttonLoad;
    buttonSave = ui->buttonSave;
    tableViewSuffered = ui->tableViewSuffered;
    groupBox = ui->groupBox;
    lineEditId = ui->lineEditId;
    lineEditNumber = ui->lineEditNumber;
    permissionGroupBox = ui->permissionGroupBox;
    fromDateCheckBox = ui->fromDateCheckBox;
    dateEditFrom = ui->dateEditFrom;
    dateEditTill = ui->dateEditTill;
    fromTimeCheckBox = ui->fromTimeCheckBox;
    timeEditFrom = ui->timeEditFrom;
    timeEditTill = ui->timeEditTill;
    lineEditKey = ui->lineEditKey;
    colorComboBox = ui->colorComboBox;
    textEditComment = ui->textEditComment;
    buttonNew = ui->buttonNew;
    buttonDelete = ui->buttonDelete;
    buttonApply = ui->buttonApply;
    groupBox_3 = ui->groupBox_3;
    checkBoxFilter = ui->checkBoxFilter;
    lineEditFilter = ui->lineEditFilter;
    radioButtonFull = ui->radioButtonFull;
    radioButtonNotRegionalSymbols = ui->radioButtonNotRegionalSymbols;
    radioButtonNotRegionalNumbers = ui->radioButtonNotRegionalNumbers;
    groupBox_2 = ui->groupBox_2;
    comboBoxGuideline = ui->comboBoxGuideline;
}

// Compares the stack's current page, so the answer also holds while the whole widget is hidden.
bool SufferedNumbersWidget::isBusy() const
{
    return stackedWidget->currentWidget() == busyPage;
}

// Workers set the name and the GUI thread reads it for the title, so both sides take nameLock. The
// copy is made while the lock is held.
QString SufferedNumbersWidget::source() const
{
    QMutexLocker locker(&nameLock);
    return sourceName;
}

void SufferedNumbersWidget::setSource(const QString& name)
{
    QMutexLocker locker(&nameLock);
    sourceName = name;
}

// Runs in the GUI thread, called directly by clearTable() or through the signal of handOver(). The
// proxy lets go of the model while its file changes, so no row mapping of the old table survives;
// attaching it again rebuilds the view. switched() comes last, when the new table is in place.
void SufferedNumbersWidget::setTable(const QString& fileName)
{
    mProxy->setSourceModel(nullptr);
    mModel->setFileName(fileName);
    mProxy->setSourceModel(mModel);
    mHandOver.switched();
}

// Called from workers in place of setTable(), which must not touch the models and the view from
// another thread.
void SufferedNumbersWidget::handOver(const QString& fileName)
{
    mHandOver.handOver([&] { emit setTableThreaded(fileName); });
}

void SufferedNumbersWidget::clearTable()
{
    clearTable(true);
}

// The model drops its file first, and only then is the file cut to zero length and opened again as
// an empty table. With remove false the page is left without a table file and the records on disk
// stay.
void SufferedNumbersWidget::clearTable(bool remove)
{
    setTable(QString());
    if (!remove)
        return;
    if (const Settings* s = Settings::instance()) {
        QFile file(s->sufferedTempFile());
        if (file.exists())
            file.resize(0);
        setTable(s->sufferedTempFile());
    }
}

// Callers make sure that mWorker is null, as the pointer is overwritten here. The load flag only
// chooses the slot for the end of the work: a load updates the title, any other work may start a
// pending download.
void SufferedNumbersWidget::startWorker(QString (SufferedNumbersWidget::*function)(QString),
                                        const QString& argument, QObject* parent, bool load)
{
    mWorker = new Worker(this, function, argument, parent);
    // Connected before start(), so that even a very short run can't finish unnoticed.
    connect(mWorker, &QThread::finished, this,
            load ? &SufferedNumbersWidget::loadThreadFinished : &SufferedNumbersWidget::saveThreadFinished);
    mWorker->start(QThread::InheritPriority);
}

// Works only inside a slot called by the worker's signal, as it takes the worker from sender(). It
// returns false for a worker that is not the current one, and the caller then does nothing more.
bool SufferedNumbersWidget::endWorker()
{
    auto* worker = dynamic_cast<Worker*>(sender());
    if (!worker || worker != mWorker)
        return false;
    // mWorker is still set here, so a record that arrives while the error is shown is held and
    // then released below with the others.
    tablepage::showWorkerError(worker->result(), tr("Error"), this);
    delete mWorker;
    mWorker = nullptr;
    stackedWidget->setCurrentWidget(basePage);
    releaseHeld();
    return true;
}

void SufferedNumbersWidget::saveThreadFinished()
{
    // endWorker() has cleared mWorker, so the download really starts and is not put off again. The
    // exchange empties the pending address first, which keeps it from running twice.
    if (endWorker() && !mPendingDownload.isEmpty())
        loadTableFromNet(std::exchange(mPendingDownload, QString()));
}

void SufferedNumbersWidget::loadThreadFinished()
{
    // A hidden page must not put its title over that of the page in view; showEvent() sets it when
    // this page appears.
    if (endWorker() && isVisible())
        updateTitle();
}

void SufferedNumbersWidget::releaseHeld()
{
    // The list is emptied before the records are appended, in the order they arrived, to whatever
    // table is now open.
    const QList<Access> held = std::exchange(mHeld, {});
    for (const Access& a : held)
        mModel->appendRecord(a);
}

// Returns the record's place counted from 1, so adding to four records gives 5. Zero means that
// the model refused the record or that it is held for later.
int SufferedNumbersWidget::addRecord(const Access& record)
{
    // A worker may be replacing the table file: the record waits until it is done.
    if (mWorker) {
        mHeld << record;
        return 0;
    }
    return mModel->appendRecord(record) ? mModel->count() : 0;
}

QString SufferedNumbersWidget::titleText() const
{
    return tablepage::titleText(tr("Suffered numbers"), !mModel->fileName().isEmpty() && !busyPage->isVisible(),
                                source());
}

void SufferedNumbersWidget::updateTitle()
{
    appwindows::setDeviceName(titleText());
}

void SufferedNumbersWidget::showEvent(QShowEvent* event)
{
    updateTitle();
    event->accept();
}

// Takes an index of the view, makes its row current and fills the form from the stored record.
// Without a valid row the fields are cleared.
void SufferedNumbersWidget::showRecord(const QModelIndex& index)
{
    // Setting the current index calls this method again through currentChanged; the comparison
    // ends that second call's recursion, since the index is then already current.
    if (index != tableViewSuffered->currentIndex())
        tableViewSuffered->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                        QItemSelectionModel::Rows);
    const QModelIndex row = mProxy->mapToSource(tableViewSuffered->currentIndex());
    if (!row.isValid()) {
        lineEditId->clear();
        lineEditNumber->clear();
        lineEditKey->clear();
        textEditComment->clear();
        dateEditFrom->setDate(QDate::currentDate());
        dateEditTill->setDate(QDate::currentDate());
        timeEditFrom->setTime(QTime::currentTime());
        timeEditTill->setTime(QTime::currentTime());
        colorComboBox->setCurrentIndex(0);
        return;
    }
    const Access a = mModel->record(row.row());
    const QDateTime from = a.from().toLocalTime();
    const QDateTime till = a.till().toLocalTime();
    lineEditId->setText(QString::number(a.recordNumber()));
    lineEditNumber->setText(a.number());
    dateEditFrom->setDate(from.date());
    timeEditFrom->setTime(from.time());
    dateEditTill->setDate(till.date());
    timeEditTill->setTime(till.time());
    lineEditKey->setText(a.key());
    // The box is clear only for the unlimited period, from a day in 1970 to one in 2099.
    // applyRecord() writes the default dates back when it is clear.
    fromDateCheckBox->setChecked(!(from.date().year() == 1970 && till.date().year() == 2099));
    // Likewise for the time of day: only exactly 00:00:00 to 23:59:59 counts as no limit.
    fromTimeCheckBox->setChecked(
        !(from.time().toString(QStringLiteral("hh:mm:ss")) == QLatin1String("00:00:00") &&
          till.time().toString(QStringLiteral("hh:mm:ss")) == QLatin1String("23:59:59")));
    // A colour is kept as a tag before the comment: "{3}guest" gives colour 3 and the text
    // "guest". The dot must match line breaks too, or a comment of several lines would not be
    // recognised as tagged.
    static const QRegularExpression tag(QStringLiteral("^\\{(\\d+)\\}(.*)$"),
                                        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = tag.match(a.comment());
    // No tag gives 0, and so does a number too large for int; both take the branch that shows the
    // whole text.
    const int colour = m.hasMatch() ? m.captured(1).toInt() : 0;
    // The comment is the recorder's or an import's text: shown as it is, never as markup. A tag
    // without a colour item keeps its text whole, so Apply stores it unchanged.
    if (m.hasMatch() && colour >= 1 && colour < colorComboBox->count()) {
        textEditComment->setPlainText(m.captured(2));
        colorComboBox->setCurrentIndex(colour);
    } else {
        textEditComment->setPlainText(a.comment());
        colorComboBox->setCurrentIndex(0);
    }
}

void SufferedNumbersWidget::applyRecord()
{
    const QModelIndex row = mProxy->mapToSource(tableViewSuffered->currentIndex());
    if (!row.isValid())
        return;
    // Starts from the stored record, so whatever the form does not edit, such as the record
    // number, is kept.
    Access a = mModel->record(row.row());
    a.setNumber(lineEditNumber->text());
    // Dates and times are limited independently. With only the dates checked, 1 to 31 March is
    // stored as 1 March 00:00:00 to 31 March 23:59:59, so the last day counts in full.
    const QDate fromDate = fromDateCheckBox->isChecked() ? dateEditFrom->date() : defaultFrom().date();
    const QTime fromTime = fromTimeCheckBox->isChecked() ? timeEditFrom->time() : defaultFrom().time();
    const QDate tillDate = fromDateCheckBox->isChecked() ? dateEditTill->date() : defaultTill().date();
    const QTime tillTime = fromTimeCheckBox->isChecked() ? timeEditTill->time() : defaultTill().time();
    // The form holds local time, matching the toLocalTime() calls in showRecord().
    a.setFrom(QDateTime(fromDate, fromTime, Qt::LocalTime));
    a.setTill(QDateTime(tillDate, tillTime, Qt::LocalTime));
    a.setKey(lineEditKey->text());
    const int colour = colorComboBox->currentIndex();
    // Puts back the tag that showRecord() took off: colour 3 and "guest" become "{3}guest". Item 0
    // means no colour and adds no tag.
    a.setComment((colour != 0 ? QStringLiteral("{%1}").arg(colour) : QString()) +
                 textEditComment->toPlainText());
    mModel->setRecord(row.row(), a);
}

void SufferedNumbersWidget::newRecord()
{
    // Checked first because the new number is the current count, narrowed to int16_t below.
    if (mModel->count() >= AccessModel::kMaxNumbered)
        return;
    Access a;
    // Numbers start at 0: with five records in the table the new one gets number 5.
    a.setRecordNumber(int16_t(mModel->count()));
    a.setNumber(lineEditNumber->text());
    a.setKey(lineEditKey->text());
    a.setComment(textEditComment->toPlainText());
    if (!mModel->appendRecord(a))
        return;
    // The record was appended as the model's last row; the mapping finds where the proxy shows it.
    showRecord(mProxy->mapFromSource(mModel->cellIndex(mModel->count() - 1, 0)));
}

void SufferedNumbersWidget::deleteRecord()
{
    const QModelIndexList selected = tableViewSuffered->selectionModel()->selectedRows(0);
    if (selected.isEmpty())
        return;
    if (QMessageBox::warning(this, windowTitle(), tr("Do you want to remove this records?"),
                             QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    QList<int> rows;
    // All rows are mapped before the first removal, as a removal would make the remaining indexes
    // stale.
    for (const QModelIndex& i : selected)
        rows << mProxy->mapToSource(i).row();
    // Highest first: removing a row shifts only those after it, so the smaller row numbers still
    // to come stay right.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    int i = 0;
    while (i < rows.size()) {
        const int high = rows[i];
        int low = high;
        // Joins neighbouring rows into one removal. Rows 7, 6, 3, 2 are removed as 6 to 7 and then
        // 2 to 3.
        while (i + 1 < rows.size() && rows[i + 1] == low - 1)
            low = rows[++i];
        ++i;
        // A failure stops here; the runs removed before it stay removed.
        if (!mModel->removeRecords(low, high)) {
            QMessageBox::information(this, windowTitle(), tr("Can't remove row"), QMessageBox::Cancel);
            return;
        }
    }
}

void SufferedNumbersWidget::setFilter()
{
    const int mode =
        tablepage::filterMode(radioButtonFull, radioButtonNotRegionalSymbols, radioButtonNotRegionalNumbers);
    // A negative mode leaves the validator and the current filter as they are.
    if (mode < 0)
        return;
    // The validator follows the mode too, so what can be typed fits the expression built from it.
    mFilterValidator->setRegularExpression(platerules::validatorFor(mode));
    mProxy->setFilterRegularExpression(platerules::filterRegExp(lineEditFilter->text(), mode));
}

void SufferedNumbersWidget::enableFilter(int state)
{
    if (state != 0)
        setFilter();
    else
        mProxy->setFilterRegularExpression(QString());
    // An empty pattern, set above when the box is cleared, lets each row through; the text and the
    // mode stay in their controls for the next time.
    tablepage::enableFilterControls(lineEditFilter, radioButtonFull, radioButtonNotRegionalSymbols,
                                    radioButtonNotRegionalNumbers, state != 0);
}

void SufferedNumbersWidget::menuRequested(const QPoint& pos)
{
    // The position is relative to the viewport, not to the whole view; mapping it from the view
    // would shift the menu by the size of the headers.
    mMenu->popup(tableViewSuffered->viewport()->mapToGlobal(pos));
}

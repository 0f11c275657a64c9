/*
 * Runs the page that lists passes live from up to two devices, each with its own link thread and
 * video thread. Their news arrives as events in customEvent(), which sends passes, connection
 * states and pictures to separate handlers; a slot number or host address ties each event to its
 * device, and events from a host no longer selected are dropped. Passes go into a ScanModel kept
 * in a temporary file, or wait in mHeld while a save is reading that model. Selecting a row shows
 * its details and photo. On destruction the threads have to end before the temporary folder is
 * cleared.
 */
#include "apps/parking/pages/onlinewidget.h"

#include "apps/parking/link/onlineclient.h"
#include "apps/parking/link/parkingcommand.h"
#include "apps/parking/link/parkingevents.h"
#include "apps/parking/link/videoclient.h"
#include "apps/parking/models/scanmodel.h"
#include "apps/parking/pages/appwindows.h"
#include "apps/parking/pages/passdetails.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/settings/parkingsettings.h"
#include "apps/parking/widgets/addressdialog.h"
#include "apps/parking/widgets/errorbrowser.h"
#include "apps/parking/widgets/proportionalsclalewidget.h"

#include "ui_onlinewidget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The photo views sit inside labels of the form, filling them.
void embed(QLabel* label, QWidget* view)
{
    auto* layout = new QVBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

} // namespace

OnLineWidget::OnLineWidget(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::OnLineWidgetClass>())
{
    // Has to come before the model is created: here leftovers of an earlier run are cleared, while
    // later calls spare the model's own files through liveFiles().
    clearTempData();
    buildForm();
    const Settings* s = Settings::instance();
    mModel = new ScanModel(s ? s->onLineTempFile() : QString(), this);
    tableViewOnLine->setModel(mModel);
    mMenu = new QMenu(tr("Add number to suffered"), tableViewOnLine);
    mAddAction = mMenu->addAction(tr("Add number to suffered"), this, &OnLineWidget::addToSuffered);
    mDetail = new ProportionalSclaleWidget(tr("No Photo"));
    embed(labelPhoto, mDetail);
    for (int d = 0; d < 2; ++d) {
        mDeviceViews[d] = new ProportionalSclaleWidget(tr("Not Assigned"));
        embed(labelDevicePhoto[d], mDeviceViews[d]);
    }
    buttomNetworkSetup->hide();

    // The selection model exists only after setModel() above, and another setModel() would replace
    // it and lose this connection.
    connect(tableViewOnLine->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { showRecord(current); });
    connect(tableViewOnLine, &QAbstractItemView::activated, this, &OnLineWidget::showRecord);
    connect(tableViewOnLine, &QAbstractItemView::clicked, this, &OnLineWidget::showRecord);
    connect(tableViewOnLine, &QWidget::customContextMenuRequested, this, &OnLineWidget::menuRequested);
    connect(buttonSave, &QPushButton::clicked, this, &OnLineWidget::saveTableToFile);
    connect(buttonSavePhoto, &QPushButton::clicked, this, &OnLineWidget::savePhoto);
    for (int d = 0; d < 2; ++d) {
        // Picks the overload without arguments, which passes on an empty address and so leads to
        // the address dialog.
        connect(buttonSelectDevice[d], &QPushButton::clicked, this, qOverload<>(&OnLineWidget::selectDevice));
        connect(buttonDisconnect[d], &QPushButton::clicked, this, &OnLineWidget::disconnectFromDevice);
        connect(buttonOpenBarrier[d], &QPushButton::clicked, this, &OnLineWidget::openBarrier);
    }
    // Slots run in the order they were connected, so the table is emptied before the folder is
    // cleared.
    connect(buttonNewTable, &QPushButton::clicked, this, &OnLineWidget::clearTable);
    connect(buttonNewTable, &QPushButton::clicked, this, &OnLineWidget::clearTempData);

    for (int d = 0; d < 2; ++d) {
        mLinks[d] = new OnlineClient(this);
        // The slot number comes back in the events and there indexes the per-device arrays, so it
        // has to equal the position in them.
        mLinks[d]->setSlot(d);
        mVideos[d] = new VideoClient(this);
        mVideos[d]->setSlot(d);
    }
}

OnLineWidget::~OnLineWidget()
{
    clearTable();
    // The threads stop before the folder is cleared, so that no photo lands in it afterwards.
    for (int d = 0; d < 2; ++d) {
        delete mLinks[d];
        mLinks[d] = nullptr;
        delete mVideos[d];
        mVideos[d] = nullptr;
    }
    // The worker runs member functions of this widget and reads mModel, so it must be gone while
    // both still exist.
    delete mWorker;
    mWorker = nullptr;
    // The emptied table and its index stay for the next run, which empties them again.
    clearTempData();
}

void OnLineWidget::buildForm()
{
    ui->setupUi(this);
    mStack = ui->stackedWidget;
    basePage = ui->basePage;
    busyPage = ui->busyPage;
    // The form counts its device buttons from 1 but its photo labels from 0, while the arrays
    // start at 0: buttonSelectDevice2 and labelPhoto1 both belong to index 1.
    buttonSelectDevice[0] = ui->buttonSelectDevice1;
    buttonSelectDevice[1] = ui->buttonSelectDevice2;
    buttonDisconnect[0] = ui->buttonDisconnect1;
    buttonDisconnect[1] = ui->buttonDisconnect2;
    buttonOpenBarrier[0] = ui->buttonOpenBarrier1;
    buttonOpenBarrier[1] = ui->buttonOpenBarrier2;
    labelDevicePhoto[0] = ui->labelPhoto0;
    labelDevicePhoto[1] = ui->labelPhoto1;
    buttonNewTable = ui->buttonNewTable;
    buttonSave = ui->buttonSave;
    buttonSavePhoto = ui->buttonSavePhoto;
    buttomNetworkSetup = ui->buttomNetworkSetup;
    tableViewOnLine = ui->tableViewOnLine;
    labelPhoto = ui->labelPhoto;
}

// Works only inside a slot called by a signal. On a direct call, such as the one from
// MainWindow::setPage(), sender() is null and the result is -1.
int OnLineWidget::deviceOfSender(QPushButton* const buttons[2]) const
{
    QObject* s = sender();
    for (int d = 0; d < 2; ++d)
        if (s && s == buttons[d])
            return d;
    return -1;
}

bool OnLineWidget::isBusy() const
{
    return mStack->currentWidget() == busyPage;
}

void OnLineWidget::selectDevice()
{
    selectDevice(QString());
}

void OnLineWidget::selectDevice(const QString& given)
{
    int device = deviceOfSender(buttonSelectDevice);
    if (device < 0) {
        // Anything but a select button names device 1, and only with an address.
        if (given.isEmpty())
            return;
        device = 0;
    }
    QString address = given;
    if (address.isEmpty()) {
        AddressDialog dialog(this);
        dialog.exec();
        address = dialog.address();
        // An empty address is what calls the selection off; the return value of exec() is not
        // looked at.
        if (address.isEmpty())
            return;
    }
    ProportionalSclaleWidget* view = mDeviceViews[device];
    view->clear();
    view->setLines({tr("Connecting to %1 ...").arg(address)});
    // The view's object name stores the device's address; onPipe() reads it back as the caption
    // once the connection is live.
    view->setObjectName(address);
    view->setText(tr("No Data"));
    mStale[device] = false;
    // The host is set before start(), so that a new thread finds it there. A thread that is
    // already running just gets the new host.
    mLinks[device]->setHost(address);
    if (!mLinks[device]->isRunning())
        mLinks[device]->start(QThread::InheritPriority);
    mVideos[device]->setHost(address);
    if (!mVideos[device]->isRunning())
        mVideos[device]->start(QThread::InheritPriority);
}

void OnLineWidget::disconnectFromDevice()
{
    const int device = deviceOfSender(buttonDisconnect);
    if (device < 0)
        return;
    ProportionalSclaleWidget* view = mDeviceViews[device];
    view->clear();
    view->setObjectName(QString());
    buttonDisconnect[device]->setEnabled(false);
    buttonOpenBarrier[device]->setEnabled(false);
    if (mLinks[device]->isRunning())
        mLinks[device]->stop();
    // With the host emptied, onPass() drops passes of this device that were still queued as
    // events.
    mLinks[device]->setHost(QString());
    mVideos[device]->stop();
    view->clear();
    view->setText(tr("Not Assigned"));
    mStale[device] = false;
}

void OnLineWidget::openBarrier()
{
    const int device = deviceOfSender(buttonOpenBarrier);
    if (device < 0)
        return;
    QString error;
    if (!parkingcommand::send(mLinks[device]->host(), parkingcommand::kOpenBarrier, &error))
        ErrorBrowser::showError(tr("Error"), error, this);
}

// The address is put between the tags escaped because the title is rich text. With hosts A and B
// the visible text is "Online - [A / B]", the address part white if either link is connected and
// grey if neither is; with no host it is just "Online".
QString OnLineWidget::titleText() const
{
    const QString a1 = mLinks[0] ? mLinks[0]->host() : QString();
    const QString a2 = mLinks[1] ? mLinks[1]->host() : QString();
    QString text = QStringLiteral("<center><font color='white' size='+2'>") + tr("Online");
    if (a1.isEmpty() && a2.isEmpty()) {
        text += QStringLiteral("</font>");
    } else {
        const bool live = mLinks[0]->isConnected() || mLinks[1]->isConnected();
        text += QStringLiteral(" - </font>");
        text += QStringLiteral("<font color='%1' size='+2'>")
                    .arg(live ? QStringLiteral("White") : QStringLiteral("Grey"));
        text += QStringLiteral("<I>[");
        if (!a1.isEmpty() && !a2.isEmpty())
            text += QStringLiteral("%1 / %2").arg(a1.toHtmlEscaped(), a2.toHtmlEscaped());
        else
            text += (a1.isEmpty() ? a2 : a1).toHtmlEscaped();
        text += QStringLiteral("]</I></font>");
    }
    return text + QStringLiteral("</center>");
}

void OnLineWidget::updateTitle()
{
    appwindows::setDeviceName(titleText());
}

void OnLineWidget::showEvent(QShowEvent* event)
{
    updateTitle();
    event->accept();
}

// Qt delivers posted events in the thread the widget lives in, so the handlers can touch the model
// and the views directly even when a link thread did the posting.
void OnLineWidget::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case parkingevents::OnLine:
        onPass(*static_cast<OnLineEvent*>(event));
        break;
    case parkingevents::Pipe:
        onPipe(*static_cast<PipeEvent*>(event));
        break;
    case parkingevents::Video:
        onVideo(*static_cast<VideoEvent*>(event));
        break;
    default:
        break;
    }
}

void OnLineWidget::onPass(const OnLineEvent& event)
{
    if (!event.record().isValid())
        return;
    const QString& from = event.address();
    // The test for an empty address is needed because an unassigned link has an empty host, which
    // would otherwise match.
    if (from.isEmpty() || (from != mLinks[0]->host() && from != mLinks[1]->host()))
        return;
    // A late photo belongs to a pass that is already listed, so no row is added; at most the
    // details are redrawn, now with the picture.
    if (event.latePhoto()) {
        const int32_t time = event.record().rawTime();
        // Searches from the newest row and relies on times rising down the table. With rows at 10,
        // 20 and 30, a photo for 20 skips 30 and matches; one for 25 gives up on reaching 20.
        for (int row = mModel->count() - 1; row >= 0; --row) {
            const int32_t rowTime = mModel->record(row).rawTime();
            if (rowTime == time) {
                if (row == tableViewOnLine->currentIndex().row())
                    showRecord(tableViewOnLine->currentIndex());
                return;
            }
            if (rowTime < time)
                return;
        }
        return;
    }
    const Scan pass(event.record());
    if (mWorker) {
        // Keeps copies of the pass and the device id, because the event is destroyed after it has
        // been handled.
        mHeld.push_back(Held{pass, event.deviceId()});
        return;
    }
    appendPass(pass, &event.deviceId());
}

void OnLineWidget::onPipe(const PipeEvent& event)
{
    // Only a state of 0 that comes with a message counts as not live; such an event leaves the
    // buttons and the caption as they are.
    const bool live = event.state() != 0 || event.message().isEmpty();
    const int d = event.slot();
    if (live && (d == 0 || d == 1)) {
        buttonDisconnect[d]->setEnabled(true);
        buttonOpenBarrier[d]->setEnabled(true);
        QStringList lines{mDeviceViews[d]->objectName()};
        if (mStale[d])
            lines << tr("No fresh picture");
        mDeviceViews[d]->setLines(lines);
    }
    // A hidden page leaves the window's title alone; showEvent() sets it when the page comes up.
    if (isVisible())
        updateTitle();
}

void OnLineWidget::onVideo(const VideoEvent& event)
{
    const int d = event.slot();
    if (d != 0 && d != 1)
        return;
    // Drops a picture still on its way from a host this slot has since been moved away from.
    if (event.address() != mVideos[d]->host())
        return;
    ProportionalSclaleWidget* view = mDeviceViews[d];
    const QString staleLine = tr("No fresh picture");
    if (event.path().isEmpty()) {
        // The last picture stays, but no longer passes for the present.
        if (!mStale[d]) {
            mStale[d] = true;
            view->setLines(view->lines() << staleLine);
        }
        return;
    }
    view->setPixmap(QPixmap(event.path()));
    if (mStale[d]) {
        mStale[d] = false;
        QStringList lines = view->lines();
        lines.removeAll(staleLine);
        view->setLines(lines);
    }
}

void OnLineWidget::insertRecord(const Scan& record)
{
    appendPass(record, nullptr);
}

// Adds a pass at the end, together with its device id through the index writer if there is one, or
// to the model alone when deviceId is null, as insertRecord() does.
void OnLineWidget::appendPass(const Scan& pass, const QString* deviceId)
{
    const int rows = mModel->count();
    const QModelIndex current = tableViewOnLine->currentIndex();
    // Taken before the append, to tell whether the view should follow. With 5 rows and row 4
    // current, the new row 5 gets selected; with row 2 current the selection stays where the user
    // put it. An empty table follows too.
    const bool atLast = current.isValid() ? current.row() == rows - 1 : rows == 0;
    const bool ok = deviceId ? mIndexWriter.append(*mModel, pass, *deviceId) : mModel->appendRecord(pass);
    if (!ok) {
        QMessageBox::critical(this, tr("Data error"), tr("It is not enoth space on disk!"), QMessageBox::Ok);
        return;
    }
    if (!buttonSave->isEnabled())
        buttonSave->setEnabled(true);
    if (atLast)
        showRecord(mModel->cellIndex(mModel->count() - 1, 0));
}

void OnLineWidget::showRecord(const QModelIndex& index)
{
    // Changing the current index emits currentChanged, which calls this method again; by then the
    // indexes are equal, so it nests only once.
    if (index != tableViewOnLine->currentIndex())
        tableViewOnLine->setCurrentIndex(index);
    if (!index.isValid()) {
        mDetail->clear();
        return;
    }
    // The table shows the model directly, without a proxy, so the view's row is the model's row.
    const Scan pass = mModel->record(index.row());
    const QString photo = QStringLiteral("%1/%2/%3")
                              .arg(QFileInfo(mModel->fileName()).absolutePath(),
                                   parkingfiles::photoFolderName(QString()), pass.photoFileName());
    mDetail->setPicture(photo, passdetails::lines(pass));
    // The photo may arrive after its pass; onPass() then calls this method again for the current
    // row, which enables the button.
    buttonSavePhoto->setEnabled(QFileInfo::exists(photo));
}

void OnLineWidget::clearTable()
{
    mDetail->clear();
    // The bounds are first and last row: 0 and 2 for three rows. An empty table would give -1 as
    // the last, hence the test.
    if (mModel && mModel->count() > 0)
        mModel->removeRecords(0, mModel->count() - 1);
    mIndexWriter.close();
    buttonSave->setEnabled(false);
    buttonSavePhoto->setEnabled(false);
}

void OnLineWidget::menuRequested(const QPoint& pos)
{
    // For an item view the requested position is relative to the viewport, not to the whole table
    // with its headers, so it is mapped from there.
    mMenu->popup(tableViewOnLine->viewport()->mapToGlobal(pos));
}

void OnLineWidget::addToSuffered()
{
    const QModelIndex index = tableViewOnLine->currentIndex();
    if (!index.isValid())
        return;
    const Scan pass = mModel->record(index.row());
    // Only the number, key and comment are carried over; the other fields of the new record keep
    // their defaults.
    Access access;
    access.setNumber(pass.number());
    access.setKey(pass.key());
    access.setComment(pass.comment());
    // The event must come from new, because postEvent() takes ownership and deletes it after
    // delivery. MainWindow::customEvent() is the handler that adds such a record to the suffered
    // numbers page.
    if (QObject* target = appwindows::content())
        QCoreApplication::postEvent(target, new SufferedEvent(access));
}

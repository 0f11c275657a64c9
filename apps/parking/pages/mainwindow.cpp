/*
 * Builds the main window around a stack of four pages and moves between them. The Page values
 * serve as stack indexes and, for the first three, as indexes into the tab buttons, so the enum,
 * the insertion order and the button array have to change together. Buttons, shortcuts and
 * setPage() all lead to the show slots, which check the matching button and then switch the stack.
 * The window registers itself with appwindows, and customEvent() passes records from posted
 * Suffered events on to the suffered numbers page.
 */
#include "apps/parking/pages/mainwindow.h"

#include "apps/parking/link/parkingevents.h"
#include "apps/parking/pages/appwindows.h"
#include "apps/parking/pages/archivewidget.h"
#include "apps/parking/pages/onlinewidget.h"
#include "apps/parking/pages/sufferednumberswidget.h"
#include "apps/parking/settings/parkingsettings.h"
#include "apps/parking/widgets/onliner.h"
#include "widgets/controls/orbtabpanel.h"
#include "widgets/window/orbwindow.h"
#include "widgets/window/orbwindowtitle.h"

#include <QCoreApplication>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindowClass"));
    setWindowTitle(QCoreApplication::translate("MainWindowClass", "Parking control"));
    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(area);
    setStatusBar(new QStatusBar(this));

    mArchive = new ArchiveWidget;
    mSuffered = new SufferedNumbersWidget;
    mOnLine = new OnLineWidget;
    mOnLiner = new OnLiner;
    mStack = new QStackedWidget(area);
    // The pages go in by rising index: insertWidget() appends when the index is beyond the end, so
    // another order would leave pages at positions that differ from their Page values.
    mStack->insertWidget(ArchivePage, mArchive);
    mStack->insertWidget(SufferedPage, mSuffered);
    mStack->insertWidget(OnLinePage, mOnLine);
    mStack->insertWidget(OnLinerPage, mOnLiner);
    layout->addWidget(mStack);

    // Without a registered frame no buttons are made and mButtons stays null, which is why
    // checkOnly() tests each entry. The shortcuts below work either way.
    if (OrbWindow* frame = appwindows::frame()) {
        OrbWindowTitle* title = frame->orbWindowTitle();
        mButtons[ArchivePage] = title->createButton(tr("Archive view"));
        mButtons[SufferedPage] = title->createButton(tr("Suffered numbers"));
        mButtons[OnLinePage] = title->createButton(tr("On-Line"));
        for (OrbTabPanelButton* b : mButtons)
            b->setCheckable(true);
        connect(mButtons[ArchivePage], &QAbstractButton::clicked, this, &MainWindow::showArchive);
        connect(mButtons[SufferedPage], &QAbstractButton::clicked, this, &MainWindow::showSuffered);
        connect(mButtons[OnLinePage], &QAbstractButton::clicked, this, &MainWindow::showOnLine);
        mButtons[ArchivePage]->setChecked(true);
    }
    const struct
    {
        Qt::Key key;
        void (MainWindow::*slot)();
    } shortcuts[] = {
        {Qt::Key_1, &MainWindow::showArchive},
        {Qt::Key_2, &MainWindow::showSuffered},
        {Qt::Key_3, &MainWindow::showOnLine},
    };
    for (const auto& s : shortcuts) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | s.key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, s.slot);
    }
    appwindows::setMain(this);
}

MainWindow::~MainWindow()
{
    if (Settings* s = Settings::instance())
        s->sync();
    // Clears the registration only if it is still this window's, so that another window registered
    // since then keeps its place.
    if (appwindows::main() == this)
        appwindows::setMain(nullptr);
}

// Returns null for OnLinerPage, which has no button, for numbers out of range, and when there is
// no frame.
OrbTabPanelButton* MainWindow::tabButton(int page) const
{
    return page >= 0 && page < 3 ? mButtons[page] : nullptr;
}

// A page outside 0 to 2 unchecks all the buttons; showOnLiner() passes -1 for this.
void MainWindow::checkOnly(int page)
{
    for (int i = 0; i < 3; ++i)
        if (mButtons[i])
            mButtons[i]->setChecked(i == page);
}

void MainWindow::showArchive()
{
    checkOnly(ArchivePage);
    mStack->setCurrentIndex(ArchivePage);
}

void MainWindow::showSuffered()
{
    checkOnly(SufferedPage);
    mStack->setCurrentIndex(SufferedPage);
}

void MainWindow::showOnLine()
{
    checkOnly(OnLinePage);
    mStack->setCurrentIndex(OnLinePage);
}

void MainWindow::showOnLiner()
{
    checkOnly(-1);
    mStack->setCurrentIndex(OnLinerPage);
}

void MainWindow::showNext()
{
    // Wraps at the end: with four pages, index 3 gives (3 + 1) % 4 = 0.
    mStack->setCurrentIndex((mStack->currentIndex() + 1) % mStack->count());
}

void MainWindow::showPrevious()
{
    const int i = mStack->currentIndex();
    mStack->setCurrentIndex(i == 0 ? mStack->count() - 1 : i - 1);
}

// The address is used by the first three pages only. For the on-line page it goes to device 1, and
// an empty one just shows the page, because selectDevice() returns at once when neither a button
// nor an address names a device.
void MainWindow::setPage(int page, const QString& address)
{
    switch (page) {
    case ArchivePage:
        showArchive();
        mArchive->loadTableFromNet(address);
        break;
    case SufferedPage:
        showSuffered();
        mSuffered->loadTableFromNet(address);
        break;
    case OnLinePage:
        showOnLine();
        mOnLine->selectDevice(address);
        break;
    case OnLinerPage:
        showOnLiner();
        break;
    default:
        break;
    }
}

void MainWindow::customEvent(QEvent* event)
{
    // The type test is what makes the cast below valid.
    if (event->type() != parkingevents::Suffered)
        return;
    mSuffered->addRecord(static_cast<SufferedEvent*>(event)->record());
}

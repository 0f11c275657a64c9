// The on-line page against two simulated recorders: passes of both in one table with their
// photos, the device pictures, the barrier, numbers handed to the access list, saving, a new
// table, and the shut-down with both links up.
#include "tests/apps/parking/csvpeer.h"
#include "tests/apps/parking/pagesfixture.h"

#include "apps/parking/link/onlineclient.h"
#include "apps/parking/link/parkingevents.h"
#include "apps/parking/models/accessmodel.h"
#include "apps/parking/models/scanmodel.h"
#include "apps/parking/pages/mainwindow.h"
#include "apps/parking/pages/onlinewidget.h"
#include "apps/parking/pages/sufferednumberswidget.h"
#include "apps/parking/pages/tablesave.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/widgets/addressdialog.h"
#include "apps/parking/widgets/proportionalsclalewidget.h"
#include "tests/support/testenv.h"
#include "widgets/window/orbwindow.h"
#include "widgets/window/orbwindowtitle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>

#include <iostream>

namespace {

class OnLinePage : public PagesNet
{
protected:
    // Selects device 1 as the command line does and device 2 by its button and the dialog.
    void selectBoth(ProgramWindows& windows)
    {
        MainWindow* main = windows.main();
        page = main->onLine();
        main->setPage(MainWindow::OnLinePage, QStringLiteral("127.0.0.2"));
        settings->setAddresses({QStringLiteral("127.0.0.3")});
        onNextDialog<AddressDialog>([](AddressDialog* d) { d->accept(); });
        button("buttonSelectDevice2")->click();
        ASSERT_TRUE(waitUntil([&] { return page->link(0)->isConnected() && page->link(1)->isConnected(); }));
        ASSERT_TRUE(waitUntil([&] {
            return button("buttonOpenBarrier1")->isEnabled() && button("buttonOpenBarrier2")->isEnabled();
        }));
    }
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(QLatin1String(name)); }
    void passFrom(cFakeParkingHost& host, const QString& number, int second)
    {
        const int before = page->model()->count();
        host.sendPass(pass(host, number, second), cFakeParking::picture(second));
        ASSERT_TRUE(waitUntil([&] { return page->model()->count() == before + 1; }));
    }
    QString photoOf(int row) const
    {
        return QFileInfo(page->model()->fileName()).absolutePath() + "/jpegdata/" +
               page->model()->record(row).photoFileName();
    }

    OnLinePage* self() { return this; }
    OnLineWidget* page = nullptr;
};

TEST_F(OnLinePage, PassesOfTwoRecordersWithPhotosSnapshotsAndBarrier)
{
    first.putFile(QStringLiteral("/tmp/video0.jpeg"), cFakeParking::picture(40));
    ProgramWindows windows;
    ASSERT_NO_FATAL_FAILURE(selectBoth(windows));
    EXPECT_EQ(page->deviceView(0)->objectName(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(page->deviceView(1)->objectName(), QStringLiteral("127.0.0.3"));
    EXPECT_TRUE(page->titleText().contains(QStringLiteral("[127.0.0.2 / 127.0.0.3]")));
    EXPECT_TRUE(page->titleText().contains(QStringLiteral("color='White'")));

    ASSERT_NO_FATAL_FAILURE(passFrom(first, QStringLiteral("A111AA77"), 1));
    ASSERT_NO_FATAL_FAILURE(passFrom(second, QStringLiteral("B222BB99"), 2));
    // A pass from a recorder that no device shows, and one without a time, are not listed.
    OnLineRecord stray = pass(first, QStringLiteral("C333CC77"), 3);
    OnLineEvent strayEvent(stray, QString(), QStringLiteral("127.0.0.9"), QStringLiteral("X"), false);
    QCoreApplication::sendEvent(page, &strayEvent);
    stray.setTime(QDateTime());
    OnLineEvent timeless(stray, QString(), QStringLiteral("127.0.0.2"), QStringLiteral("X"), false);
    QCoreApplication::sendEvent(page, &timeless);
    ASSERT_EQ(page->model()->count(), 2);
    EXPECT_EQ(page->model()->record(0).number(), QStringLiteral("A111AA77"));
    EXPECT_EQ(page->model()->record(1).number(), QStringLiteral("B222BB99"));

    // One index entry per row, each naming the recorder of its pass.
    QFile index(page->model()->indexFileName());
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QByteArray entries = index.readAll();
    ASSERT_EQ(entries.size(), 64);
    EXPECT_EQ(entries.left(32), QByteArray("KARN-A").leftJustified(32, '\0'));
    EXPECT_EQ(entries.mid(32), QByteArray("KARN-B").leftJustified(32, '\0'));

    // The newest pass is shown with its photo, once the photo is in.
    EXPECT_EQ(page->table()->currentIndex().row(), 1);
    // (A photo fetched again after a failed first try may still be written: show until whole.)
    ASSERT_TRUE(waitUntil([&] {
        page->showRecord(page->table()->currentIndex());
        return !page->detailView()->pixmap().isNull();
    }));
    EXPECT_EQ(page->detailView()->lines().value(0), QStringLiteral("Number: B222BB99"));
    EXPECT_TRUE(button("buttonSavePhoto")->isEnabled());

    // Looking at an older row keeps it selected while new passes come.
    page->showRecord(page->model()->cellIndex(0, 0));
    ASSERT_NO_FATAL_FAILURE(passFrom(first, QStringLiteral("A444AA77"), 4));
    EXPECT_EQ(page->table()->currentIndex().row(), 0);

    // Device 1's recorder serves its camera picture; device 2's serves none and goes stale.
    ASSERT_TRUE(waitUntil([&] { return !page->deviceView(0)->pixmap().isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return page->isStale(1); }));
    EXPECT_FALSE(page->isStale(0));
    EXPECT_TRUE(page->deviceView(1)->lines().contains(QStringLiteral("No fresh picture")));

    button("buttonOpenBarrier1")->click();
    ASSERT_TRUE(waitUntil([&] { return first.stats().barrierOpens == 1; }));
    EXPECT_EQ(second.stats().barrierOpens, 0);

    // The selected number goes to the access list through the main window.
    const int listed = windows.main()->suffered()->model()->count();
    page->addToSuffered();
    ASSERT_TRUE(waitUntil([&] { return windows.main()->suffered()->model()->count() == listed + 1; }));
    EXPECT_EQ(windows.main()->suffered()->model()->record(listed).number(), QStringLiteral("A111AA77"));

    // A photo that comes after its pass is shown once it is there, while its row is current.
    page->showRecord(page->model()->cellIndex(2, 0));
    const int rows = page->model()->count();
    second.sendPass(pass(second, QStringLiteral("B555BB99"), 5), cFakeParking::picture(5), 300);
    ASSERT_TRUE(waitUntil([&] { return page->model()->count() == rows + 1; }));
    EXPECT_EQ(page->table()->currentIndex().row(), rows);
    ASSERT_TRUE(waitUntil([&] { return !page->detailView()->pixmap().isNull(); }));
    EXPECT_TRUE(button("buttonSavePhoto")->isEnabled());
    std::cout << "screenshot: " << screenshot(windows.frame(), "karnparking-online").toStdString() << "\n";
    EXPECT_TRUE(windows.errors.isEmpty()) << windows.errors.join("\n").toStdString();

    // Both links up: the program's windows close, threads and all, and the recorders see it.
    QElapsedTimer closing;
    closing.start();
    windows.closeMain();
    const qint64 ms = closing.elapsed();
    RecordProperty("shutdown_ms", int(ms));
    std::cout << "shut-down with both links up: " << ms << " ms\n";
    ASSERT_TRUE(waitUntil([&] { return first.stats().streams == 0 && second.stats().streams == 0; }));
}

TEST_F(OnLinePage, SavesDumpAndTextAndStartsNewTables)
{
    ProgramWindows windows;
    ASSERT_NO_FATAL_FAILURE(selectBoth(windows));
    ASSERT_NO_FATAL_FAILURE(passFrom(first, QStringLiteral("A111AA77"), 1));
    OnLineRecord formula = pass(second, QStringLiteral("=B22BB99"), 2);
    formula.setComment(QStringLiteral("=HYPERLINK(\"x\";1)"));
    formula.setKey(QStringLiteral("a;b"));
    second.sendPass(formula, cFakeParking::picture(2));
    ASSERT_TRUE(waitUntil([&] { return page->model()->count() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(photoOf(0)) && QFileInfo::exists(photoOf(1)); }));

    const QString out = freshFolder(QStringLiteral("online-save"));
    QDir().mkpath(out);
    // A dump without a suffix gets ".tpp", its index and the photos beside it.
    chooseFile(out + "/shift", QStringLiteral("Dump"));
    button("buttonSave")->click();
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
    EXPECT_TRUE(windows.errors.isEmpty()) << windows.errors.join("\n").toStdString();
    QFile dump(out + "/shift.tpp");
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    QFile live(page->model()->fileName());
    ASSERT_TRUE(live.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.readAll(), live.readAll());
    EXPECT_EQ(QFileInfo(out + "/shift.tpp.index").size(), 64);
    EXPECT_EQ(QDir(out + "/jpegdata").entryList(QDir::Files).size(), 2);
    EXPECT_EQ(settings->value("Global/LastSavedOnLineFile").toString(), QFileInfo(out).absoluteFilePath());

    // The text reads back field for field in Python's csv module; formulas are neutralised.
    chooseFile(out + "/shift.csv", QStringLiteral("Comma"));
    button("buttonSave")->click();
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy() && QFileInfo::exists(out + "/shift.csv"); }));
    QString note;
    const QList<QStringList> rows = readWithPythonCsv(out + "/shift.csv", &note);
    ASSERT_EQ(rows.size(), 3) << note.toStdString();
    EXPECT_EQ(rows[0], QStringList({"Date", "Number", "Access kind", "In access list", "Access granted",
                                    "Comment", "Key"}));
    EXPECT_EQ(rows[1], QStringList({"06.05.2024 07:08:01", "A111AA77", "1", "1", "1", "{2}Staff", "card-7"}));
    EXPECT_EQ(rows[2], QStringList({"06.05.2024 07:08:02", "'=B22BB99", "1", "1", "1", "'=HYPERLINK(\"x\";1)",
                                    "a;b"}));

    // Saving onto the live table is refused and leaves it whole.
    const qint64 size = QFileInfo(page->model()->fileName()).size();
    chooseFile(page->model()->fileName(), QStringLiteral("Dump"));
    button("buttonSave")->click();
    ASSERT_TRUE(waitUntil([&] { return windows.errors.size() == 1; }));
    EXPECT_EQ(windows.errors[0], tablesave::ontoItselfError());
    EXPECT_EQ(QFileInfo(page->model()->fileName()).size(), size);
    EXPECT_EQ(page->model()->count(), 2);

    // The file dialog cancelled: nothing is written.
    cancelFile();
    button("buttonSave")->click();
    EXPECT_FALSE(page->isBusy());

    // A new table: no rows, no photos; the next pass is row 0 and the first index entry.
    button("buttonNewTable")->click();
    EXPECT_EQ(page->model()->count(), 0);
    EXPECT_FALSE(button("buttonSave")->isEnabled());
    EXPECT_FALSE(button("buttonSavePhoto")->isEnabled());
    EXPECT_TRUE(QDir(QFileInfo(page->model()->fileName()).absolutePath() + "/jpegdata")
                    .entryList(QDir::Files)
                    .isEmpty());
    EXPECT_TRUE(QFileInfo::exists(page->model()->fileName()));
    ASSERT_NO_FATAL_FAILURE(passFrom(second, QStringLiteral("B555BB99"), 5));
    EXPECT_EQ(QFileInfo(page->model()->indexFileName()).size(), 32);
}

TEST_F(OnLinePage, DeviceSelectionCancelledAndReleased)
{
    ProgramWindows windows;
    page = windows.main()->onLine();
    // A select call that is no button's, without an address, does nothing; the dialog cancelled
    // leaves the device free.
    page->selectDevice(QString());
    onNextDialog<AddressDialog>([](AddressDialog* d) { d->reject(); });
    button("buttonSelectDevice1")->click();
    EXPECT_TRUE(page->link(0)->host().isEmpty());
    EXPECT_FALSE(page->link(0)->isRunning());
    EXPECT_EQ(page->deviceView(0)->text(), QStringLiteral("Not Assigned"));
    EXPECT_EQ(page->titleText(),
              QStringLiteral("<center><font color='white' size='+2'>Online</font></center>"));

    ASSERT_NO_FATAL_FAILURE(selectBoth(windows));
    button("buttonDisconnect1")->click();
    EXPECT_TRUE(page->link(0)->host().isEmpty());
    EXPECT_FALSE(button("buttonOpenBarrier1")->isEnabled());
    EXPECT_EQ(page->deviceView(0)->text(), QStringLiteral("Not Assigned"));
    ASSERT_TRUE(waitUntil([&] { return first.stats().streams == 0; }));
    EXPECT_TRUE(page->link(1)->isConnected());
}

} // namespace

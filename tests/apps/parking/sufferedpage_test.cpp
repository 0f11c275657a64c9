// The access-list page: the recorder's list fetched, edited, uploaded with the reload command and
// fetched again; one record appended to the recorder's list; saved and loaded as text; the
// dialogs' accept and cancel paths.
#include "tests/apps/parking/csvpeer.h"
#include "tests/apps/parking/pagesfixture.h"

#include "apps/parking/link/parkingevents.h"
#include "apps/parking/models/accessmodel.h"
#include "apps/parking/pages/mainwindow.h"
#include "apps/parking/pages/sufferednumberswidget.h"
#include "apps/parking/pages/tablesave.h"
#include "apps/parking/records/access.h"
#include "apps/parking/widgets/addressdialog.h"
#include "tests/support/testenv.h"
#include "widgets/window/orbwindow.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTextEdit>

#include <iostream>

namespace {

class SufferedPage : public PagesNet
{
protected:
    QByteArray list(int count)
    {
        QByteArray bytes;
        for (int i = 1; i <= count; ++i) {
            Access a;
            a.setRecordNumber(int16_t(i));
            a.setNumber(QStringLiteral("A%1BC77").arg(100 + i));
            a.setFrom(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
            a.setTill(QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
            a.setKey(QStringLiteral("card-%1").arg(i));
            a.setComment(i == 2 ? QStringLiteral("{4}Night shift") : QStringLiteral("Staff"));
            bytes += a.toBytes();
        }
        return bytes;
    }
    template <class W> W* child(const char* name) const { return page->findChild<W*>(QLatin1String(name)); }
    QByteArray localTable() const
    {
        QFile f(page->model()->fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool idle() const { return !page->isBusy() && !page->isWorking(); }
    void acceptAddress()
    {
        onNextDialog<AddressDialog>([](AddressDialog* d) { d->accept(); });
    }

    SufferedNumbersWidget* page = nullptr;
};

TEST_F(SufferedPage, EditedListGoesToTheRecorderAndComesBack)
{
    first.putFile(settings->karnSufferedPath(), list(3));
    ProgramWindows windows;
    page = windows.main()->suffered();
    windows.main()->showSuffered();
    settings->setAddresses({QStringLiteral("127.0.0.2")});

    // The command line's download, without a dialog.
    windows.main()->setPage(MainWindow::SufferedPage, QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return idle() && page->model()->count() == 3; }));
    EXPECT_EQ(page->source(), QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(page->titleText().contains(QStringLiteral("[127.0.0.2]")));

    // A tagged comment shows its words and colour; applying it changes only what was edited.
    page->showRecord(page->proxy()->mapFromSource(page->model()->cellIndex(1, 0)));
    EXPECT_EQ(child<QTextEdit>("textEditComment")->toPlainText(), QStringLiteral("Night shift"));
    EXPECT_EQ(child<QComboBox>("colorComboBox")->currentText(), QStringLiteral("Cyan"));
    child<QLineEdit>("lineEditNumber")->setText(QStringLiteral("B202BC77"));
    child<QComboBox>("colorComboBox")->setCurrentIndex(1);
    child<QPushButton>("buttonApply")->click();
    Access edited = page->model()->record(1);
    EXPECT_EQ(edited.number(), QStringLiteral("B202BC77"));
    EXPECT_EQ(edited.comment(), QStringLiteral("{1}Night shift"));
    EXPECT_EQ(edited.recordNumber(), 2);

    // A new record from the editor; a comment that looks like markup stays plain text.
    child<QLineEdit>("lineEditNumber")->setText(QStringLiteral("C303BC77"));
    child<QTextEdit>("textEditComment")->setPlainText(QStringLiteral("<b>visitor</b>"));
    child<QPushButton>("buttonNew")->click();
    ASSERT_EQ(page->model()->count(), 4);
    EXPECT_EQ(page->model()->record(3).recordNumber(), 4);
    EXPECT_EQ(child<QTextEdit>("textEditComment")->toPlainText(), QStringLiteral("<b>visitor</b>"));

    // Deleting asks first: cancelled nothing goes, confirmed the row goes.
    page->showRecord(page->proxy()->mapFromSource(page->model()->cellIndex(0, 0)));
    onNextDialog<QMessageBox>([](QMessageBox* m) { m->button(QMessageBox::Cancel)->click(); });
    child<QPushButton>("buttonDelete")->click();
    EXPECT_EQ(page->model()->count(), 4);
    onNextDialog<QMessageBox>([](QMessageBox* m) { m->button(QMessageBox::Ok)->click(); });
    child<QPushButton>("buttonDelete")->click();
    ASSERT_EQ(page->model()->count(), 3);
    std::cout << "screenshot: " << screenshot(windows.frame(), "karnparking-suffered").toStdString() << "\n";

    // Upload: cancelled at the address dialog nothing goes; accepted the recorder's file is the
    // table as shown, and the reload command follows.
    onNextDialog<AddressDialog>([](AddressDialog* d) { d->reject(); });
    child<QPushButton>("buttonSaveToNetwork")->click();
    EXPECT_TRUE(idle());
    acceptAddress();
    child<QPushButton>("buttonSaveToNetwork")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && first.stats().accessReloads == 1; }));
    const QByteArray shown = localTable();
    EXPECT_EQ(first.file(settings->karnSufferedPath()).value_or(QByteArray()), shown);

    // Reloaded from the recorder: the same records.
    acceptAddress();
    child<QPushButton>("buttonLoadFromNetwork")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && page->model()->count() == 3; }));
    EXPECT_EQ(localTable(), shown);
    EXPECT_TRUE(windows.errors.isEmpty()) << windows.errors.join("\n").toStdString();

    // "Append to Karn": the selected record joins the recorder's list under its next number.
    page->table()->sortByColumn(1, Qt::DescendingOrder);
    page->showRecord(page->proxy()->index(0, 0));
    const Access selected =
        page->model()->record(page->proxy()->mapToSource(page->proxy()->index(0, 0)).row());
    acceptAddress();
    page->appendToKarn();
    ASSERT_TRUE(waitUntil([&] { return idle() && first.stats().accessReloads == 2; }));
    const QByteArray remote = first.file(settings->karnSufferedPath()).value_or(QByteArray());
    ASSERT_EQ(remote.size(), 4 * Access::kSize);
    const Access appended = Access::fromBytes(remote.mid(3 * Access::kSize));
    EXPECT_EQ(appended.number(), selected.number());
    EXPECT_EQ(appended.recordNumber(), 5);
    EXPECT_EQ(page->model()->count(), 3);
}

TEST_F(SufferedPage, RefusedTransfersAndTextRoundTrip)
{
    ProgramWindows windows;
    page = windows.main()->suffered();
    settings->setAddresses({QStringLiteral("127.0.0.2")});
    ASSERT_TRUE(waitUntil([&] { return idle() && !page->model()->fileName().isEmpty(); }));
    // The table of an earlier run comes back at start; "New table" empties it.
    child<QPushButton>("buttonNewTable")->click();
    EXPECT_EQ(page->model()->count(), 0);
    child<QLineEdit>("lineEditNumber")->setText(QStringLiteral("A101BC77"));
    child<QLineEdit>("lineEditKey")->setText(QStringLiteral("=2+3"));
    child<QTextEdit>("textEditComment")->setPlainText(QStringLiteral("gate \"north\";\nlate"));
    child<QPushButton>("buttonNew")->click();
    ASSERT_EQ(page->model()->count(), 1);

    // The recorder refuses the upload: the busy message, and no reload command.
    TParkingFaults refuse;
    refuse.errorAnswers = -1;
    first.setFaults(refuse);
    acceptAddress();
    child<QPushButton>("buttonSaveToNetwork")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && windows.errors.size() == 1; }));
    EXPECT_EQ(windows.errors[0], QStringLiteral("Karn is busy now. Please try again later."));
    EXPECT_EQ(first.stats().accessReloads, 0);
    // A recorder whose list is full takes no more: the page says so and sends nothing.
    first.setFaults(TParkingFaults());
    first.putFile(settings->karnSufferedPath(), list(1000));
    page->showRecord(page->proxy()->index(0, 0));
    acceptAddress();
    page->appendToKarn();
    ASSERT_TRUE(waitUntil([&] { return idle() && windows.errors.size() == 2; }));
    EXPECT_EQ(windows.errors[1], QStringLiteral("The access list of the recorder is full."));
    EXPECT_EQ(first.file(settings->karnSufferedPath())->size(), 1000 * Access::kSize);
    EXPECT_EQ(first.stats().accessReloads, 0);
    windows.errors.removeLast();
    first.setFaults(refuse);
    // A refused download leaves the local table as it was.
    acceptAddress();
    child<QPushButton>("buttonLoadFromNetwork")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && windows.errors.size() == 2; }));
    EXPECT_EQ(page->model()->count(), 1);
    EXPECT_EQ(page->source(), QStringLiteral("local"));
    first.setFaults(TParkingFaults());

    // Text: Python's csv module reads the fields back; the page reads its own text back whole.
    const QString out = freshFolder(QStringLiteral("suffered-save"));
    QDir().mkpath(out);
    chooseFile(out + "/list.csv", QStringLiteral("Comma"));
    child<QPushButton>("buttonSave")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && QFileInfo::exists(out + "/list.csv"); }));
    QString note;
    const QList<QStringList> rows = readWithPythonCsv(out + "/list.csv", &note);
    ASSERT_EQ(rows.size(), 2) << note.toStdString();
    EXPECT_EQ(rows[0], QStringList({"Id", "Number", "Date from", "Date till", "Key", "Comment"}));
    const Access a = page->model()->record(0);
    EXPECT_EQ(rows[1], QStringList({"1", "A101BC77", a.from().toLocalTime().toString("dd.MM.yyyy hh:mm:ss"),
                                    a.till().toLocalTime().toString("dd.MM.yyyy hh:mm:ss"), "'=2+3",
                                    "gate \"north\";\nlate"}));
    const QByteArray before = localTable();
    chooseFile(out + "/list.csv", QStringLiteral("Comma"));
    child<QPushButton>("buttonLoad")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && page->model()->count() == 1; }));
    EXPECT_EQ(localTable(), before);

    // A dump is a copy; saving onto the table being edited is refused.
    chooseFile(out + "/list", QStringLiteral("Dump"));
    child<QPushButton>("buttonSave")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && QFileInfo::exists(out + "/list.tpa"); }));
    chooseFile(page->model()->fileName(), QStringLiteral("Dump"));
    child<QPushButton>("buttonSave")->click();
    ASSERT_TRUE(waitUntil([&] { return windows.errors.size() == 3; }));
    EXPECT_EQ(windows.errors[2], tablesave::ontoItselfError());
    EXPECT_EQ(localTable(), before);

    // A number from another page arrives through the main window.
    Access handed;
    handed.setNumber(QStringLiteral("x777xx77"));
    QCoreApplication::postEvent(windows.main(), new SufferedEvent(handed));
    ASSERT_TRUE(waitUntil([&] { return page->model()->count() == 2; }));
    EXPECT_EQ(page->model()->record(1).number(), QStringLiteral("X777XX77"));
}

} // namespace

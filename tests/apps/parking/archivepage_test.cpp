// The archive page: a recorder's archive loaded by interval with its photos, filtered, saved as a
// dump and as text (read back by Python's csv module), loaded again from both; a second
// recorder's passes appended; the dialogs' cancel paths.
#include "tests/apps/parking/csvpeer.h"
#include "tests/apps/parking/pagesfixture.h"

#include "apps/parking/models/scanmodel.h"
#include "apps/parking/pages/archiveintervaldialog.h"
#include "apps/parking/pages/archivewidget.h"
#include "apps/parking/pages/mainwindow.h"
#include "apps/parking/pages/tablesave.h"
#include "apps/parking/records/scan.h"
#include "apps/parking/widgets/addressdialog.h"
#include "apps/parking/widgets/proportionalsclalewidget.h"
#include "tests/support/testenv.h"
#include "widgets/controls/orbprogresspie.h"
#include "widgets/window/orbwindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <iostream>

namespace {

const QDateTime kStart(QDate(2024, 5, 6), QTime(8, 0), Qt::UTC);

class ArchivePage : public PagesNet
{
protected:
    // Puts an archive of passes, one every half hour from kStart, with a photo each.
    QList<Scan> serveArchive(cFakeParkingHost& host, const QString& prefix, int count, int photoSeed)
    {
        QList<Scan> passes;
        QByteArray table;
        for (int i = 0; i < count; ++i) {
            Scan s;
            s.setTime(kStart.addSecs(1800 * i));
            s.setNumber(QStringLiteral("%1%2AB77").arg(prefix).arg(100 + i));
            s.setKind(i % 2 == 0);
            s.setInList(i % 3 == 0);
            s.setGranted(true);
            s.setComment(i == 1 ? QStringLiteral("=cmd|' /C calc'!A0; \"quoted\"")
                                : QStringLiteral("{3}Night"));
            s.setKey(i == 2 ? QStringLiteral("@key") : QStringLiteral("k%1").arg(i));
            table += s.toBytes();
            host.putFile(settings->recorderPhotoPath(s), cFakeParking::picture(photoSeed + i));
            passes << s;
        }
        host.putFile(settings->karnArchivePath(), table);
        return passes;
    }
    QPushButton* button(const char* name) const { return page->findChild<QPushButton*>(QLatin1String(name)); }
    // Answers the address dialog with the row of the list, then the interval dialog.
    void answerLoad(int row, std::function<void(ArchiveIntervalDialog*)> interval)
    {
        onNextDialog<AddressDialog>([row, interval](AddressDialog* d) {
            d->findChild<QListWidget*>(QStringLiteral("listWidgetAddresses"))->setCurrentRow(row);
            onNextDialog<ArchiveIntervalDialog>(interval);
            d->accept();
        });
    }
    QList<Scan> shown() const
    {
        QList<Scan> rows;
        for (int i = 0; i < page->model()->count(); ++i)
            rows << page->model()->record(i);
        return rows;
    }
    bool idle() const { return !page->isBusy(); }

    ArchiveWidget* page = nullptr;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(ArchivePage, IntervalWithPhotosFilteredSavedAndLoadedBack)
{
    const QList<Scan> archive = serveArchive(first, QStringLiteral("A"), 8, 10);
    ProgramWindows windows;
    page = windows.main()->archive();
    windows.main()->showArchive();
    settings->setAddresses({QStringLiteral("127.0.0.2")});

    // Passes at the begin and at the end of the interval are taken, with every one between.
    answerLoad(0, [](ArchiveIntervalDialog* d) {
        d->findChild<QRadioButton*>(QStringLiteral("rbBySelection"))->click();
        d->setBegin(kStart.addSecs(1800 * 2).toLocalTime());
        d->setEnd(kStart.addSecs(1800 * 5).toLocalTime());
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    button("buttonLoadFromNetwork")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && page->model()->count() > 0; }));
    ASSERT_TRUE(windows.errors.isEmpty()) << windows.errors.join("\n").toStdString();
    EXPECT_EQ(shown(), archive.mid(2, 4));
    EXPECT_EQ(page->source(), QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(page->titleText().contains(QStringLiteral("[127.0.0.2]")));
    EXPECT_EQ(readAll(page->model()->indexFileName()),
              QByteArray("KARN-A").leftJustified(32, '\0').repeated(4));
    const QFileInfo temp(settings->archiveTempFile());
    const QString photos = temp.absolutePath() + "/" + temp.baseName() + ".jpegdata";
    EXPECT_EQ(QDir(photos).entryList(QDir::Files).size(), 4);

    // The filter shows one number; its details and photo are those of the row shown.
    page->findChild<QCheckBox*>(QStringLiteral("checkBoxFilter"))->click();
    page->findChild<QLineEdit*>(QStringLiteral("lineEditFilter"))->setText(QStringLiteral("A104AB77"));
    ASSERT_EQ(page->proxy()->rowCount(), 1);
    page->showRecord(page->proxy()->index(0, 0));
    EXPECT_EQ(page->photo()->lines().value(0), QStringLiteral("Number: A104AB77"));
    EXPECT_FALSE(page->photo()->pixmap().isNull());
    EXPECT_TRUE(button("buttonSavePhoto")->isEnabled());
    std::cout << "screenshot: " << screenshot(windows.frame(), "karnparking-archive").toStdString() << "\n";
    EXPECT_EQ(page->progress()->progress(), 100);

    // The photo of the row shown is saved where the user says, and that folder is remembered;
    // the dialog cancelled saves nothing.
    const QString out = freshFolder(QStringLiteral("archive-save"));
    QDir().mkpath(out);
    cancelFile();
    button("buttonSavePhoto")->click();
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    chooseFile(out + "/plate.jpeg", QStringLiteral("Image"));
    button("buttonSavePhoto")->click();
    EXPECT_EQ(readAll(out + "/plate.jpeg"), readAll(photos + "/" + archive[4].photoFileName()));
    EXPECT_EQ(settings->lastSavedPhoto(), QFileInfo(out).absoluteFilePath());
    QFile::remove(out + "/plate.jpeg");
    page->findChild<QCheckBox*>(QStringLiteral("checkBoxFilter"))->click();
    EXPECT_EQ(page->proxy()->rowCount(), 4);

    // A dump: the table, its index and the photos beside it.
    chooseFile(out + "/shift", QStringLiteral("Dump"));
    button("buttonSave")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && QFileInfo::exists(out + "/shift.tpp"); }));
    EXPECT_EQ(readAll(out + "/shift.tpp"), readAll(settings->archiveTempFile()));
    EXPECT_EQ(readAll(out + "/shift.tpp.index"), readAll(page->model()->indexFileName()));
    EXPECT_EQ(QDir(out + "/shift.jpegdata").entryList(QDir::Files).size(), 4);

    // The text, field for field as Python's csv module reads it.
    chooseFile(out + "/shift.csv", QStringLiteral("Comma"));
    button("buttonSave")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && QFileInfo::exists(out + "/shift.csv"); }));
    QString note;
    const QList<QStringList> rows = readWithPythonCsv(out + "/shift.csv", &note);
    ASSERT_EQ(rows.size(), 5) << note.toStdString();
    for (int i = 0; i < 4; ++i) {
        const Scan& s = archive[2 + i];
        const QString key = s.key().startsWith('@') ? "'" + s.key() : s.key();
        EXPECT_EQ(rows[i + 1],
                  QStringList({s.time().toLocalTime().toString("dd.MM.yyyy hh:mm:ss"), s.number(),
                               s.isKind1() ? "1" : "0", s.inList() ? "1" : "0", "1", s.comment(), key}));
    }
    ASSERT_TRUE(windows.errors.isEmpty()) << windows.errors.join("\n").toStdString();

    // The text loaded back gives the same passes; then the dump itself becomes the table.
    chooseFile(out + "/shift.csv", QStringLiteral("Comma"));
    button("buttonLoad")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && page->model()->count() == 4; }));
    EXPECT_EQ(shown(), archive.mid(2, 4));
    EXPECT_EQ(page->source(), QStringLiteral("local"));
    chooseFile(out + "/shift.tpp", QStringLiteral("Dump"));
    button("buttonLoad")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && page->model()->count() == 4; }));
    EXPECT_TRUE(tablesave::sameFile(page->model()->fileName(), out + "/shift.tpp"));
    page->showRecord(page->proxy()->index(0, 0));
    EXPECT_FALSE(page->photo()->pixmap().isNull());

    // Saving onto the table shown is refused; the table stays whole.
    chooseFile(out + "/shift.tpp", QStringLiteral("Dump"));
    button("buttonSave")->click();
    ASSERT_TRUE(waitUntil([&] { return windows.errors.size() == 1; }));
    EXPECT_EQ(windows.errors[0], tablesave::ontoItselfError());
    EXPECT_EQ(readAll(out + "/shift.tpp").size(), 4 * Scan::kSize);
}

TEST_F(ArchivePage, SecondRecorderAppendsAndDialogsCancel)
{
    const QList<Scan> a = serveArchive(first, QStringLiteral("A"), 3, 10);
    const QList<Scan> b = serveArchive(second, QStringLiteral("B"), 2, 20);
    ProgramWindows windows;
    page = windows.main()->archive();
    // The command line loads the whole archive with photos, without a dialog.
    windows.main()->setPage(MainWindow::ArchivePage, QStringLiteral("127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return idle() && page->model()->count() == 3; }));
    EXPECT_EQ(page->source(), QStringLiteral("127.0.0.2"));

    // Cancelled at the address dialog or at the interval dialog: nothing loads.
    settings->setAddresses({QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")});
    onNextDialog<AddressDialog>([](AddressDialog* d) { d->reject(); });
    button("buttonLoadFromNetwork")->click();
    answerLoad(1, [](ArchiveIntervalDialog* d) { d->reject(); });
    button("buttonLoadFromNetwork")->click();
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(page->model()->count(), 3);

    // A second recorder's passes go behind the first's, each row naming its recorder. "Cancel",
    // pressed as the new rows are shown, keeps them but fetches none of their photos and leaves
    // the source as it was.
    const QFileInfo temp(settings->archiveTempFile());
    const QString photos = temp.absolutePath() + "/" + temp.baseName() + ".jpegdata";
    EXPECT_EQ(QDir(photos).entryList(QDir::Files).size(), 3);
    const QMetaObject::Connection cancelAtShow =
        QObject::connect(page->model(), &QAbstractItemModel::modelReset, page, [this] {
            if (page->model()->count() == 5)
                button("cancelProgress")->click();
        });
    answerLoad(1, [](ArchiveIntervalDialog* d) { d->accept(); });
    button("buttonLoadFromNetwork")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && page->model()->count() == 5; }));
    QObject::disconnect(cancelAtShow);
    EXPECT_EQ(shown(), a + b);
    EXPECT_EQ(readAll(page->model()->indexFileName()),
              QByteArray("KARN-A").leftJustified(32, '\0').repeated(3) +
                  QByteArray("KARN-B").leftJustified(32, '\0').repeated(2));
    EXPECT_EQ(QDir(photos).entryList(QDir::Files).size(), 3);
    EXPECT_EQ(page->source(), QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(windows.errors.isEmpty());

    // A recorder without the table: its error is shown, the table stays, the source empties.
    settings->writeValue(QStringLiteral("Global/KarnArchivePath"), QStringLiteral("/mnt/usb/none.tpp"));
    answerLoad(1, [](ArchiveIntervalDialog* d) { d->accept(); });
    button("buttonLoadFromNetwork")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && windows.errors.size() == 1; }));
    EXPECT_FALSE(windows.errors[0].contains(QStringLiteral("Error=")));
    EXPECT_EQ(page->model()->count(), 5);
    EXPECT_TRUE(page->source().isEmpty());
    EXPECT_TRUE(page->titleText().contains(QStringLiteral("[]")));

    // New Table empties the page and the temporary table.
    button("buttonNewTable")->click();
    EXPECT_EQ(page->model()->count(), 0);
    EXPECT_FALSE(QFileInfo::exists(settings->archiveTempFile()));
    EXPECT_TRUE(page->interval()->allArchive());
}

TEST_F(ArchivePage, DateColumnSortsByTime)
{
    // Day-first dates with month names sort wrongly as text: "06 May" before "10 April".
    const QString dump = freshFolder(QStringLiteral("months")) + "/months.tpp";
    {
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QDate& d : {QDate(2024, 5, 6), QDate(2024, 4, 10), QDate(2023, 12, 31)}) {
            Scan s;
            s.setTime(QDateTime(d, QTime(12, 0), Qt::UTC));
            s.setNumber(d.toString("MMdd"));
            f.write(s.toBytes());
        }
    }
    ProgramWindows windows;
    page = windows.main()->archive();
    chooseFile(dump, QStringLiteral("Dump"));
    button("buttonLoad")->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && page->model()->count() == 3; }));
    page->table()->sortByColumn(0, Qt::AscendingOrder);
    QStringList order;
    for (int r = 0; r < 3; ++r)
        order << page->proxy()->index(r, 1).data().toString();
    EXPECT_EQ(order, QStringList({"1231", "0410", "0506"}));
}

} // namespace

// The parking client's dialogs: the address chooser with its list and ports, the error browser,
// the archive interval with its one-hour rule; each accepted and cancelled as a user does it.
#include "tests/apps/parking/pagesfixture.h"

#include "apps/parking/pages/archiveintervaldialog.h"
#include "apps/parking/widgets/addressdialog.h"
#include "apps/parking/widgets/errorbrowser.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimeEdit>

#include <iostream>

namespace {

class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = new Settings(QCoreApplication::instance());
        settings->clear();
        settings->writeDefaults();
    }
    void TearDown() override
    {
        settings->clear();
        delete settings;
    }
    Settings* settings = nullptr;
};

template <class W> W* child(QWidget* parent, const char* name)
{
    return parent->findChild<W*>(QLatin1String(name));
}

TEST_F(Dialogs, AddressDialogChoosesEditsAndKeepsTheList)
{
    settings->setAddresses({QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")});
    {
        // Opening selects the first address; OK returns it and saves the ports as shown.
        AddressDialog dialog;
        EXPECT_EQ(child<QLineEdit>(&dialog, "lineEditAddress")->text(), QStringLiteral("10.0.0.5"));
        EXPECT_TRUE(child<QPushButton>(&dialog, "buttonOk")->isEnabled());
        child<QSpinBox>(&dialog, "spinBoxTPPort")->setValue(4444);
        onNextDialog<AddressDialog>([](AddressDialog* d) { child<QPushButton>(d, "buttonOk")->click(); });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.address(), QStringLiteral("10.0.0.5"));
        EXPECT_EQ(settings->parkingPort(), 4444);
    }
    {
        // Enter renames the current item; the editor's text can be added; Cancel returns nothing
        // but keeps what the list editing saved.
        AddressDialog dialog;
        auto* editor = child<QLineEdit>(&dialog, "lineEditAddress");
        editor->setText(QStringLiteral("10.0.0.7"));
        QTest::keyClick(editor, Qt::Key_Return);
        editor->setText(QStringLiteral("10.0.0.8"));
        child<QPushButton>(&dialog, "buttonNew")->click();
        onNextDialog<AddressDialog>([](AddressDialog* d) { child<QPushButton>(d, "buttonCancel")->click(); });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_TRUE(dialog.address().isEmpty());
        EXPECT_EQ(settings->addresses(), QStringList({"10.0.0.7", "10.0.0.6", "10.0.0.8"}));
    }
    {
        // Remove takes the current item; a double click chooses at once.
        AddressDialog dialog;
        auto* list = child<QListWidget>(&dialog, "listWidgetAddresses");
        list->setCurrentRow(1);
        child<QPushButton>(&dialog, "buttonRemove")->click();
        EXPECT_EQ(settings->addresses(), QStringList({"10.0.0.7", "10.0.0.8"}));
        onNextDialog<AddressDialog>([](AddressDialog* d) {
            auto* l = child<QListWidget>(d, "listWidgetAddresses");
            emit l->itemActivated(l->item(1));
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.address(), QStringLiteral("10.0.0.8"));
    }
    {
        // An empty list: OK and Remove wait for an item, Add for a text; OK without an item keeps
        // the dialog open.
        settings->setAddresses({});
        AddressDialog dialog;
        EXPECT_FALSE(child<QPushButton>(&dialog, "buttonOk")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(&dialog, "buttonNew")->isEnabled());
        dialog.show();
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        std::cout << "screenshot: " << saveScreenshot(&dialog, "karnparking-addressdialog").toStdString()
                  << "\n";
        dialog.reject();
    }
}

TEST_F(Dialogs, ErrorBrowserShowsTextAsItIs)
{
    const QString text = QStringLiteral("Error=<b>Can't download proper data</b>\n<img src=x>");
    onNextDialog<ErrorBrowser>([text](ErrorBrowser* e) {
        std::cout << "screenshot: " << saveScreenshot(e, "karnparking-errorbrowser").toStdString() << "\n";
        EXPECT_EQ(e->windowTitle(), QStringLiteral("Error"));
        EXPECT_EQ(e->findChild<QTextBrowser*>()->toPlainText(), text);
        e->findChild<QPushButton*>()->click();
    });
    ErrorBrowser::showError(QStringLiteral("Error"), text);
}

TEST_F(Dialogs, IntervalKeepsAnHourAndAnswers)
{
    ArchiveIntervalDialog dialog;
    EXPECT_TRUE(dialog.allArchive());
    EXPECT_TRUE(dialog.begin().isNull());
    EXPECT_FALSE(child<QGroupBox>(&dialog, "groupBox")->isEnabled());
    child<QRadioButton>(&dialog, "rbBySelection")->click();
    EXPECT_TRUE(child<QGroupBox>(&dialog, "groupBox")->isEnabled());
    const QDate day(2024, 3, 4);
    struct Case
    {
        const char* editor;
        QTime begin, end, set, wantBegin, wantEnd;
    } cases[] = {
        // The begin moved too close pushes the end; the end moved too close pulls the begin.
        {"teFrom", QTime(10, 0), QTime(12, 0), QTime(11, 30), QTime(11, 30), QTime(12, 30)},
        {"teTo", QTime(10, 0), QTime(12, 0), QTime(9, 0), QTime(8, 0), QTime(9, 0)},
        // Exactly an hour apart stays.
        {"teFrom", QTime(10, 0), QTime(12, 0), QTime(11, 0), QTime(11, 0), QTime(12, 0)},
    };
    for (const Case& c : cases) {
        dialog.setEnd(QDateTime(day, QTime(23, 0)));
        dialog.setBegin(QDateTime(day, c.begin));
        dialog.setEnd(QDateTime(day, c.end));
        child<QTimeEdit>(&dialog, c.editor)->setTime(c.set);
        EXPECT_EQ(dialog.begin(), QDateTime(day, c.wantBegin)) << c.editor;
        EXPECT_EQ(dialog.end(), QDateTime(day, c.wantEnd)) << c.editor;
    }
    // Reset chooses the whole archive again but keeps the photo choice.
    child<QCheckBox>(&dialog, "loadPhotosCheckBox")->setChecked(false);
    dialog.reset();
    EXPECT_TRUE(dialog.allArchive());
    EXPECT_FALSE(dialog.loadPhotosChecked());
    const QDateTime now = QDateTime::currentDateTime();
    child<QRadioButton>(&dialog, "rbBySelection")->click();
    EXPECT_LE(qAbs(dialog.end().secsTo(now)), 120);
    EXPECT_EQ(dialog.begin().secsTo(dialog.end()) / 3600, 24);

    onNextDialog<ArchiveIntervalDialog>([](ArchiveIntervalDialog* d) {
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    onNextDialog<ArchiveIntervalDialog>([](ArchiveIntervalDialog* d) {
        std::cout << "screenshot: " << saveScreenshot(d, "karnparking-intervaldialog").toStdString() << "\n";
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

} // namespace

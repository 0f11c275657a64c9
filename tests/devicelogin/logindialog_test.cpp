// The login dialog on the offscreen platform, driven as a user would.
#include "tests/support/testenv.h"
#include "devicelogin/devicelogin.h"
#include "tests/devicelogin/fakediscovery.h"
#include "devicelogin/logindialog.h"
#include "settings/ovsettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace devicelogintest;

namespace {

// Drives the login dialog through its widgets and checks the title it shows, the record it edits
// and the setting it leaves behind. The fixture removes the settings file and waits for a first
// discovery answer that does not list the login's address, so a dialog starts without a discovered
// name. Tests then change the service's reply and poll by hand, or press the buttons and look at
// the record the dialog was given. The last test goes through GetDeviceLogin, where a timer armed
// beforehand plays the user inside the modal loop.
const QString kTitle = "Please enter authorization information for ";

class LoginDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("OSTROVID_DISCOVERY_PORT"))
            qputenv("OSTROVID_DISCOVERY_PORT", QByteArray::number(freeLoopbackPort()));
        // Settings are shut down before their file is removed, so the next access starts from an
        // absent file and the remember box from its default.
        OVSettings::shutdown();
        QFile::remove(OVSettings::configPath(true) + "/Ostrovid.ini");
        service.reply = odreply::build({makeHost("Other", "10.0.0.2:5049")});
        adaptor = std::make_unique<cODAdaptor>(service.endpoint());
        // Stops the repeating timer; the poll begun by the constructor goes on and is the one
        // waited for next.
        stopOwnPolls(*adaptor);
        ASSERT_TRUE(waitIdle(*adaptor, [this] { return service.served >= 1; }));
        login.url = "10.0.0.1:5049";
        login.level = 1;
        login.login = "admin";
        // This text is no digest and 7 is neither state of the box, so a write to either field
        // shows in the comparisons.
        login.passwordDigest = "unchanged";
        login.remember = 7;
    }

    // Finds a child by type and object name. It returns a value, so it can't use a fatal
    // assertion: a missing part is recorded by name and null is returned.
    template <class T> static T* part(QWidget& dlg, const char* name)
    {
        T* w = dlg.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QPushButton* ok(QWidget& dlg)
    {
        return part<QDialogButtonBox>(dlg, "buttonBox")->button(QDialogButtonBox::Ok);
    }

    // Declared before the client, so it is destroyed after it.
    cFakeDiscovery service;
    std::unique_ptr<cODAdaptor> adaptor;
    TDeviceLogin login;
};

TEST_F(LoginDialogTest, FormAndTitle)
{
    cDlg dlg(login, adaptor.get());
    EXPECT_EQ(dlg.size(), QSize(305, 170));
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dlg.windowTitle(), "Dialog");
    EXPECT_EQ(part<QLineEdit>(dlg, "loginEdit")->text(), "admin");
    EXPECT_EQ(part<QLineEdit>(dlg, "passwordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(part<QLabel>(dlg, "iconLabel")->pixmap().isNull());
    // isVisible is true for a child only once its window has been shown.
    dlg.show();
    // The user can see and decline remembering.
    EXPECT_TRUE(part<QCheckBox>(dlg, "rememberBox")->isVisible());
    EXPECT_TRUE(part<QCheckBox>(dlg, "rememberBox")->isChecked());

    QLabel* title = part<QLabel>(dlg, "titleLabel");
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    // kTitle ends in a space and the part after the empty name begins with one, so an unnamed
    // device has two spaces before the bracket.
    EXPECT_EQ(title->text(), kTitle + " (10.0.0.1:5049)");

    // The service reports a name later: the title follows once, as plain text.
    service.reply = odreply::build({makeHost("<b>Depot</b> & yard", "10.0.0.1:5049")});
    ASSERT_TRUE(pollOnce(*adaptor, service));
    EXPECT_EQ(title->text(), kTitle + "<b>Depot</b> & yard (10.0.0.1:5049)");
    service.reply = odreply::build({makeHost("Renamed", "10.0.0.1:5049")});
    ASSERT_TRUE(pollOnce(*adaptor, service));
    EXPECT_EQ(title->text(), kTitle + "<b>Depot</b> & yard (10.0.0.1:5049)");
}

TEST_F(LoginDialogTest, GivenNameIsShownAtOnce)
{
    // The service does not list this address, so the name can come only from the record, without a
    // poll.
    login.name = "Bus 4";
    cDlg dlg(login, adaptor.get());
    EXPECT_EQ(part<QLabel>(dlg, "titleLabel")->text(), kTitle + "Bus 4 (10.0.0.1:5049)");
}

TEST_F(LoginDialogTest, OkNeedsALogin)
{
    cDlg dlg(login, adaptor.get());
    dlg.show();
    QLineEdit* edit = part<QLineEdit>(dlg, "loginEdit");
    EXPECT_TRUE(ok(dlg)->isEnabled());
    // With all text selected, one Delete empties the field through the same path as a user's
    // typing.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_FALSE(ok(dlg)->isEnabled());
    // Return must not accept the dialog while Ok is disabled.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClicks(edit, "u");
    EXPECT_TRUE(ok(dlg)->isEnabled());
}

TEST_F(LoginDialogTest, AcceptFillsTheRecordAndRemembersTheBox)
{
    cDlg dlg(login, adaptor.get());
    dlg.show();
    QLineEdit* edit = part<QLineEdit>(dlg, "loginEdit");
    edit->setText("оператор");
    part<QLineEdit>(dlg, "passwordEdit")->setText("пароль");
    // The box starts checked, so one click clears it and the record's 7 becomes 0.
    QTest::mouseClick(part<QCheckBox>(dlg, "rememberBox"), Qt::LeftButton);
    QTest::mouseClick(ok(dlg), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(login.login, "оператор");
    EXPECT_EQ(login.passwordDigest, HashPassword("пароль"));
    EXPECT_EQ(login.remember, 0);
    // The default passed here is true, so reading 0 proves that the choice was written.
    EXPECT_EQ(OVSettings::value("Authorization/remember", true).toInt(), 0);

    // The next dialog starts with the box as it was left.
    cDlg again(login, adaptor.get());
    EXPECT_FALSE(part<QCheckBox>(again, "rememberBox")->isChecked());
}

TEST_F(LoginDialogTest, CancelChangesNothing)
{
    // The dialog edits login itself, so the comparison needs a copy taken beforehand.
    const TDeviceLogin before = login;
    cDlg dlg(login, adaptor.get());
    dlg.show();
    part<QLineEdit>(dlg, "loginEdit")->setText("someone");
    part<QLineEdit>(dlg, "passwordEdit")->setText("pw");
    QTest::mouseClick(part<QDialogButtonBox>(dlg, "buttonBox")->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(login.login, before.login);
    EXPECT_EQ(login.passwordDigest, before.passwordDigest);
    EXPECT_EQ(login.remember, before.remember);
}

TEST_F(LoginDialogTest, DrawsItsBorder)
{
    cDlg dlg(login, adaptor.get());
    // grab renders the dialog without showing it.
    const QImage image = dlg.grab().toImage();
    // Halfway down the left and right edges: for the 305 by 170 form, row 85 in columns 0 and 304.
    EXPECT_EQ(QColor(image.pixel(0, image.height() / 2)), QColor(64, 64, 64));
    EXPECT_EQ(QColor(image.pixel(image.width() - 1, image.height() / 2)), QColor(64, 64, 64));
}

// GetDeviceLogin asking the user runs the dialog modally: a test plays the user.
TEST_F(LoginDialogTest, GetDeviceLoginAsksTheUser)
{
    auto answer = [](bool accept) {
        QTimer::singleShot(50, [accept] {
            QWidget* modal = nullptr;
            (void)QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; },
                                  ovtest::kPatienceMs);
            ASSERT_NE(modal, nullptr);
            modal->findChild<QLineEdit*>("loginEdit")->setText("user");
            modal->findChild<QLineEdit*>("passwordEdit")->setText("pw");
            const auto which = accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel;
            modal->findChild<QDialogButtonBox*>("buttonBox")->button(which)->click();
        });
    };
    TDeviceLogin l = login;
    // The timer has to be armed before each call, since GetDeviceLogin returns only after the
    // dialog is closed. Cancel gives 0 and leaves the login as it was; Ok gives 1 and fills it in.
    answer(false);
    EXPECT_EQ(GetDeviceLogin(l, true), 0);
    EXPECT_EQ(l.login, "admin");
    answer(true);
    EXPECT_EQ(GetDeviceLogin(l, true), 1);
    EXPECT_EQ(l.login, "user");
    EXPECT_EQ(l.passwordDigest, HashPassword("pw"));
    // The checked box gives 1 in place of the 7 that was copied in.
    EXPECT_EQ(l.remember, 1);
}

} // namespace

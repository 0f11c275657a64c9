// The login request item a source brick hands to the engine: run in the GUI thread, it asks the
// user and answers the source with an "AnRd".
#include "tests/support/testenv.h"
#include "devicelogin/authorizationuirequest.h"
#include "devicelogin/devicelogin.h"
#include "tests/devicelogin/fakediscovery.h"
#include "tests/support/bricks/handrig.h"
#include "bricks/messages/catalogue/blocks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <vector>

using namespace devicelogintest;

namespace {

// Runs the login request item with a scripted user in place of a person and checks what reaches
// the source's control queue. playUser arms a single-shot timer, and the modal dialog opened by
// Run spins the event loop in which that timer fires, so playUser has to come before Run and is
// needed again for the next Run. The queue is read once Run has returned, by which time an answer,
// if there is one, has been posted.
void playUser(bool accept)
{
    QTimer::singleShot(50, [accept] {
        QWidget* modal = nullptr;
        (void)QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, ovtest::kPatienceMs);
        // Leaves just this lambda on failure, so a dialog that does not appear is reported without
        // a null dereference.
        ASSERT_NE(modal, nullptr);
        modal->findChild<QLineEdit*>("loginEdit")->setText("operator");
        modal->findChild<QLineEdit*>("passwordEdit")->setText("пароль");
        const auto which = accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel;
        modal->findChild<QDialogButtonBox*>("buttonBox")->button(which)->click();
    });
}

class AuthorizationUIRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("OSTROVID_DISCOVERY_PORT"))
            qputenv("OSTROVID_DISCOVERY_PORT", QByteArray::number(freeLoopbackPort()));
        // Starts at 0, so the 1 expected in the accepted answer has to come from the dialog's box.
        request.remember = 0;
        request.url = "10.0.0.3:5049";
        request.name = "Gate";
        request.level = 1;
        rig.Create(source);
    }
    TDeviceLogin request;
    cHandRig rig;
    CProbeBrick source; // stands in for the source brick; what reaches its control queue waits there
};

TEST_F(AuthorizationUIRequestTest, AcceptedDialogAnswersTheSource)
{
    CModalUIItem* item = new CKarn3AuthorizationUIRequest(&source, request);
    playUser(true);
    EXPECT_TRUE(item->Run()); // deletes itself
    const auto received = source.TakeCommands();
    ASSERT_EQ(received.size(), 1u);
    const cMemBlock& block = received.front();
    // The type is checked before the block is read as a login answer.
    ASSERT_EQ(block.GetType(), mk::kAuthorizationRespond);
    const auto* answer =
        cLoginAnswerCmd(block).GetRecord();
    EXPECT_EQ(answer->ask, 1);
    EXPECT_EQ(answer->login.url, "10.0.0.3:5049");
    EXPECT_EQ(answer->login.name, "Gate");
    EXPECT_EQ(answer->login.level, 1);
    EXPECT_EQ(answer->login.login, "operator");
    EXPECT_EQ(answer->login.passwordDigest, HashPassword("пароль"));
    EXPECT_EQ(answer->login.remember, 1);
}

TEST_F(AuthorizationUIRequestTest, CancelledDialogSendsNothing)
{
    CModalUIItem* item = new CKarn3AuthorizationUIRequest(&source, request);
    playUser(false);
    EXPECT_TRUE(item->Run());
    EXPECT_TRUE(source.TakeCommands().empty());
}

TEST_F(AuthorizationUIRequestTest, DepartedSourceGetsNothing)
{
    CProbeBrick other;
    rig.Create(other);
    CModalUIItem* item = new CKarn3AuthorizationUIRequest(&source, request);
    CModalUIItem* keep = new CKarn3AuthorizationUIRequest(&other, request);
    // Called while both items still wait to run: the item of the departed source shows its dialog
    // and returns true but posts nothing, while the other source still gets its answer.
    CKarn3AuthorizationUIRequest::SourceGone(&source);
    playUser(true);
    EXPECT_TRUE(item->Run());
    EXPECT_TRUE(source.TakeCommands().empty());
    playUser(true);
    EXPECT_TRUE(keep->Run());
    EXPECT_EQ(other.TakeCommands().size(), 1u);
}

} // namespace

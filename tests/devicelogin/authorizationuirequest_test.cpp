// The login request item a source brick hands to the engine: run in the GUI thread, it asks the
// user and answers the source with an "AnRd".
#include "support/testenv.h"
#include "authorizationuirequest.h"
#include "devicelogin.h"
#include "diduda/brick.h"
#include "fakediscovery.h"
#include "messages/blocks/commandblock.h"
#include "messages/catalogue/kinds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <vector>

using namespace devicelogintest;

namespace {

// Stands in for the source brick: keeps what reaches its control queue.
class CCaptureSource : public CBrick
{
public:
    bool enqueueControl(const cMemBlock& block) override
    {
        received.push_back(block);
        return true;
    }
    std::vector<cMemBlock> received;
};

void playUser(bool accept)
{
    QTimer::singleShot(50, [accept] {
        QWidget* modal = nullptr;
        (void)QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, ovtest::kPatienceMs);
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
        request.remember = 0;
        request.url = "10.0.0.3:5049";
        request.name = "Gate";
        request.level = 1;
    }
    TDeviceLogin request;
    CCaptureSource source;
};

TEST_F(AuthorizationUIRequestTest, AcceptedDialogAnswersTheSource)
{
    CModalUIItem* item = new CKarn3AuthorizationUIRequest(&source, request);
    playUser(true);
    EXPECT_TRUE(item->Run()); // deletes itself
    ASSERT_EQ(source.received.size(), 1u);
    const cMemBlock& block = source.received.front();
    ASSERT_EQ(block.GetType(), mk::kAuthorizationRespond);
    const auto* answer =
        cCommandBlock<TKarn3AuthorizationRespond, mk::kAuthorizationRespond>(block).GetRecord();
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
    EXPECT_TRUE(source.received.empty());
}

TEST_F(AuthorizationUIRequestTest, DepartedSourceGetsNothing)
{
    CCaptureSource other;
    CModalUIItem* item = new CKarn3AuthorizationUIRequest(&source, request);
    CModalUIItem* keep = new CKarn3AuthorizationUIRequest(&other, request);
    CKarn3AuthorizationUIRequest::SourceGone(&source);
    playUser(true);
    EXPECT_TRUE(item->Run());
    EXPECT_TRUE(source.received.empty());
    playUser(true);
    EXPECT_TRUE(keep->Run());
    EXPECT_EQ(other.received.size(), 1u);
}

} // namespace

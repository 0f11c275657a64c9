// The on-screen keyboard types into the focused field without taking the focus.
#include "apps/parking/widgets/screenkeybord.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Puts a field and the keyboard into one shown window. Key presses go to the focused widget, so
// both waits are needed: without an active window no field has the focus, and every later check
// would fail for the wrong reason. The field and the keyboard are children of the window and are
// deleted with it.
class Keyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setLayout(new QVBoxLayout);
        edit = new QLineEdit(&window);
        keyboard = new ScreenKeybord(&window);
        window.layout()->addWidget(edit);
        window.layout()->addWidget(keyboard);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }));
    }
    // Clicks as a user would, with a real mouse event, so a button that takes the focus would be
    // noticed. The ASSERT leaves only this helper; the calling test goes on.
    void press(const char* name)
    {
        auto* button = keyboard->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QWidget window;
    QLineEdit* edit = nullptr;
    ScreenKeybord* keyboard = nullptr;
};

} // namespace

TEST_F(Keyboard, TypesIntoTheFocusedField)
{
    for (const char* name : {"pb1", "pbComma", "pb5", "pbSpace", "pb0"})
        press(name);
    EXPECT_EQ(edit->text(), QStringLiteral("1.5 0"));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    // The cursor now stands between the point and the 5. Backspace takes the point and leaves "15
    // 0", then Del takes the 5, which gives "1 0".
    edit->setCursorPosition(2);
    press("pbBackSpace");
    press("pbDel");
    EXPECT_EQ(edit->text(), QStringLiteral("1 0"));
}

TEST_F(Keyboard, ButtonsOfTheForm)
{
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {{"pb7", "7"},         {"pb8", "8"},     {"pb9", "9"},
                          {"pb4", "4"},         {"pb5", "5"},     {"pb6", "6"},
                          {"pb1", "1"},         {"pb2", "2"},     {"pb3", "3"},
                          {"pb0", "0"},         {"pbComma", "."}, {"pbBackSpace", "BackSpace"},
                          {"pbSpace", "Space"}, {"pbDel", "Del"}};
    for (const Case& c : cases) {
        auto* b = keyboard->findChild<QPushButton*>(QLatin1String(c.name));
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->text(), QLatin1String(c.text));
        // Without this policy a click would move the focus to the button, and the key would no
        // longer reach the field.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(b->autoRepeat());
        EXPECT_TRUE(b->font().bold());
        EXPECT_EQ(b->font().pointSize(), 12);
    }
    EXPECT_EQ(keyboard->frameShape(), QFrame::StyledPanel);
}

TEST_F(Keyboard, CommaKeyCarriesAPointAndNothingWithoutFocus)
{
    // Notes each key and its text. It does not pass the event on, so nothing else in the window
    // reacts to it.
    struct Probe : QWidget
    {
        void keyPressEvent(QKeyEvent* e) override
        {
            keys << e->key();
            texts << e->text();
        }
        QList<int> keys;
        QStringList texts;
    } probe;
    probe.setFocusPolicy(Qt::StrongFocus);
    window.layout()->addWidget(&probe);
    probe.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &probe; }));
    // The key code stays that of the comma while the text is a point; Delete has a code but an
    // empty text.
    keyboard->buttonPressed(Qt::Key_Comma);
    keyboard->buttonPressed(Qt::Key_Delete);
    EXPECT_EQ(probe.keys, QList<int>({Qt::Key_Comma, Qt::Key_Delete}));
    EXPECT_EQ(probe.texts, QStringList({".", ""}));
    probe.clearFocus();
    // Moving the focus to the window and clearing it there leaves the application without any
    // focused widget.
    window.setFocus();
    window.clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == nullptr; }));
    keyboard->buttonPressed(Qt::Key_1);
    EXPECT_EQ(probe.keys.size(), 2);
    // The layout made the window the parent of an object on the stack, so the probe is taken out
    // before its scope ends.
    window.layout()->removeWidget(&probe);
    probe.setParent(nullptr);
}

TEST_F(Keyboard, Screenshot)
{
    const QString folder = QStringLiteral(OV_TEST_BIN_DIR) + "/../screenshots";
    // Saving does not create folders, so the target has to exist first.
    QDir().mkpath(folder);
    ScreenKeybord alone;
    alone.resize(255, 235);
    alone.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));
    const QImage shot = alone.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(folder + "/parking-screenkeybord.png"));
}

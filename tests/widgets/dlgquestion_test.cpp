// The question dialog driven as a user would: its result, its check box, its icon and its place.
#include "tests/widgets/suitelook.h"

#include "widgets/dialogs/orbdlgquestion.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// The static Do call gives its caller no pointer to the dialog, so it is found by object name
// among the visible top-level widgets. The result is null while none is open.
QDialog* openQuestion()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("dlgQuestion") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Runs `act` on the question dialog once it is open and its own event loop runs. (Showing the
// decorated dialog, a splash-type window, already handles events while no application loop
// runs, as in these tests; acting then would end the dialog before exec waits for it.)
void whenOpen(std::function<void(QDialog*)> act)
{
    // The timer is on the heap because this function returns before it fires. Callers must arrange
    // the action before calling Do, which blocks until the dialog is closed.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        QDialog* dlg = openQuestion();
        if (!dlg || QThread::currentThread()->loopLevel() == 0)
            return;
        // Stopped before acting, so the action runs once. Deletion is deferred because this code
        // is running inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        act(dlg);
    });
    poll->start(5);
}

// The ASSERT macros leave the function with a plain return, so it has to return void.
void clickButton(QDialog* dlg, QDialogButtonBox::StandardButton which)
{
    auto* box = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->button(which), nullptr);
    box->button(which)->click();
}

TEST(OrbDlgQuestion, YesAcceptsAndNoRejects)
{
    // Results follow the dialog codes, 1 for accepted and 0 for rejected. The default button is No
    // in both cases, so the 1 must come from the button clicked.
    const std::pair<QDialogButtonBox::StandardButton, int> cases[] = {{QDialogButtonBox::Yes, 1},
                                                                      {QDialogButtonBox::No, 0}};
    for (const auto& [button, result] : cases) {
        whenOpen([which = button](QDialog* dlg) { clickButton(dlg, which); });
        EXPECT_EQ(OrbDlgQuestion::Do(nullptr, QMessageBox::Question, QStringLiteral("Delete"),
                                     QStringLiteral("Delete the mark?"),
                                     QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::No,
                                     nullptr),
                  result);
    }
}

TEST(OrbDlgQuestion, EscapeRejectsAnOkOnlyBox)
{
    whenOpen([](QDialog* dlg) {
        // The box offers no button that rejects, yet Escape must still close the dialog with 0, so
        // callers can tell it from a click on Ok.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dlg, &esc);
    });
    EXPECT_EQ(OrbDlgQuestion::Do(nullptr, QMessageBox::Critical, QStringLiteral("Error"),
                                 QStringLiteral("Disk full"), QDialogButtonBox::Ok,
                                 QDialogButtonBox::NoButton, nullptr),
              0);
}

TEST(OrbDlgQuestion, DontShowFlagGoesInAndOut)
{
    // Starts true and is cleared by the user's action, so both directions are tested: the flag
    // sets the check box on opening, and the box is written back on closing.
    bool dontShow = true;
    bool shownChecked = false;
    whenOpen([&shownChecked](QDialog* dlg) {
        auto* box = dlg->findChild<QCheckBox*>(QStringLiteral("cbDontShow"));
        ASSERT_NE(box, nullptr);
        shownChecked = box->isVisible() && box->isChecked();
        EXPECT_EQ(box->text(), QStringLiteral("Don't show this message again"));
        box->setChecked(false);
        clickButton(dlg, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(OrbDlgQuestion::Do(nullptr, QMessageBox::Information, QStringLiteral("Note"),
                                 QStringLiteral("Saved."), QDialogButtonBox::Ok, QDialogButtonBox::Ok,
                                 &dontShow),
              1);
    EXPECT_TRUE(shownChecked);
    EXPECT_FALSE(dontShow);
}

TEST(OrbDlgQuestion, WithoutFlagOrIconTheirWidgetsAreHidden)
{
    // The starting values are the opposite of those expected, so the test fails if the callback
    // never runs.
    bool checkBoxShown = true, iconShown = true;
    int textColumn = -1;
    QString title;
    whenOpen([&](QDialog* dlg) {
        checkBoxShown = dlg->findChild<QCheckBox*>(QStringLiteral("cbDontShow"))->isVisible();
        iconShown = dlg->findChild<QLabel*>(QStringLiteral("lIcon"))->isVisible();
        auto* grid = qobject_cast<QGridLayout*>(dlg->layout());
        int row = 0, col = 0, rs = 0, cs = 0;
        // The position comes from the grid itself. The text must stay in column 1 even with the
        // icon hidden.
        grid->getItemPosition(grid->indexOf(dlg->findChild<QLabel*>(QStringLiteral("lText"))), &row, &col,
                              &rs, &cs);
        textColumn = col;
        title = dlg->windowTitle();
        clickButton(dlg, QDialogButtonBox::Ok);
    });
    OrbDlgQuestion::Do(nullptr, QMessageBox::NoIcon, QStringLiteral("Plain"), QStringLiteral("No icon here"),
                       QDialogButtonBox::Ok, QDialogButtonBox::NoButton, nullptr);
    EXPECT_FALSE(checkBoxShown);
    EXPECT_FALSE(iconShown);
    EXPECT_EQ(textColumn, 1);
    EXPECT_EQ(title, QStringLiteral("Plain"));
}

TEST(OrbDlgQuestion, IconTextAndFocusedButton)
{
    QSize iconSize;
    QString text;
    QString focusedText;
    whenOpen([&](QDialog* dlg) {
        // The values are copied out while the dialog is open, because the checks run after Do has
        // returned.
        iconSize = dlg->findChild<QLabel*>(QStringLiteral("lIcon"))->pixmap().size();
        text = dlg->findChild<QLabel*>(QStringLiteral("lText"))->text();
        auto* box = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        // With no focus widget the text stays empty, so missing focus fails the check just as
        // focus on another button does.
        if (QWidget* f = dlg->focusWidget())
            focusedText =
                f == box->button(QDialogButtonBox::No) ? QStringLiteral("No") : QStringLiteral("other");
        clickButton(dlg, QDialogButtonBox::No);
    });
    OrbDlgQuestion::Do(nullptr, QMessageBox::Warning, QStringLiteral("Warn"),
                       QStringLiteral("<b>Careful</b>"), QDialogButtonBox::Yes | QDialogButtonBox::No,
                       QDialogButtonBox::No, nullptr);
    EXPECT_EQ(iconSize, QSize(64, 64));
    EXPECT_EQ(text, QStringLiteral("<b>Careful</b>"));
    EXPECT_EQ(focusedText, QStringLiteral("No"));
}

TEST(OrbDlgQuestion, OpensCentredOverItsParentAndDecorated)
{
    QWidget parent;
    parent.setGeometry(150, 120, 640, 420);
    parent.show();
    QPoint centre, parentCentre = parent.mapToGlobal(parent.rect().center());
    bool decorated = false;
    whenOpen([&](QDialog* dlg) {
        centre = dlg->geometry().center();
        // The splash window type serves as the sign that the style has decorated this dialog too.
        decorated = dlg->windowType() == Qt::SplashScreen;
        clickButton(dlg, QDialogButtonBox::Ok);
    });
    OrbDlgQuestion::Do(&parent, QMessageBox::Information, QStringLiteral("Centre"), QStringLiteral("Here"),
                       QDialogButtonBox::Ok, QDialogButtonBox::Ok, nullptr);
    // The horizontal and vertical offsets are added together. One pixel off in each direction
    // still passes, which allows for rounding when a width or height is odd.
    EXPECT_LE((centre - parentCentre).manhattanLength(), 2);
    EXPECT_TRUE(decorated);
}

} // namespace

// Both panels name each button's shortcut in its tool tip, once.
#include "widgets/playback/orbplayback.h"
#include "widgets/playback/orbsubplayback.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHelpEvent>

#include <functional>
#include <memory>

namespace {

// Sends the button a tool tip event as if the mouse rested on it, then reads its tip. The shortcut
// is added only in answer to that event, so reading toolTip() without it would give the bare text.
// sendEvent returns after delivery, so the new text is already there.
QString askToolTip(QAbstractButton* button)
{
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &tip);
    return button->toolTip();
}

struct TipCase
{
    // "playback" picks OrbPlayback; any other text picks OrbSubPlayback.
    const char* panel;
    const char* button;
    const char* expected;
};

class ShortcutToolTip : public ::testing::TestWithParam<TipCase>
{
};

TEST_P(ShortcutToolTip, GainsTheShortcutOnce)
{
    const TipCase& c = GetParam();
    std::unique_ptr<QWidget> panel;
    // QByteArray compares the characters; comparing the two pointers would not.
    if (QByteArray(c.panel) == "playback")
        panel = std::make_unique<OrbPlayback>();
    else
        panel = std::make_unique<OrbSubPlayback>();
    auto* button = panel->findChild<QAbstractButton*>(QLatin1String(c.button));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(askToolTip(button), QLatin1String(c.expected));
    // The second request finds a tip that already ends with the shortcut and must not add it
    // again.
    EXPECT_EQ(askToolTip(button), QLatin1String(c.expected));
}

// bSelection stands for a button whose tip is empty: it must stay empty instead of becoming a lone
// shortcut.
INSTANTIATE_TEST_SUITE_P(
    Panels, ShortcutToolTip,
    ::testing::Values(TipCase{"playback", "bToBegin",
                              "Previous event.<br>Click to jump to previous event.<br>[Ctrl+Alt+Q]"},
                      TipCase{"playback", "bGoto", "Serch by time and date.<br>[Alt+T]"},
                      TipCase{"playback", "bSelection", ""},
                      TipCase{"subPlayback", "bToNext", "Skip one hour.<br>[Ctrl+Alt+H]"},
                      TipCase{"subPlayback", "bToPrevious", "Return one hour back.<br>[Ctrl+Alt+A]"}),
    [](const ::testing::TestParamInfo<TipCase>& info) {
        // Google Test allows no spaces or punctuation in these names, and each must be unique, as
        // in playback_bToBegin.
        return std::string(info.param.panel) + "_" + info.param.button;
    });

TEST(ShortcutToolTipFilter, LeavesATipThatAlreadyNamesAShortcut)
{
    OrbPlayback panel;
    auto* button = panel.findChild<QAbstractButton*>(QStringLiteral("bPlay"));
    // A line break followed by a bracket counts as a shortcut note, so the button's own Ctrl+Alt+Y
    // isn't added even though F5 is a different key.
    button->setToolTip(QStringLiteral("Play.<br>[F5]"));
    EXPECT_EQ(askToolTip(button), QStringLiteral("Play.<br>[F5]"));
    // Without the line break the bracket is not a shortcut note.
    button->setToolTip(QStringLiteral("Play [F5]"));
    EXPECT_EQ(askToolTip(button), QStringLiteral("Play [F5]<br>[Ctrl+Alt+Y]"));
}

} // namespace

// The main window: four pages on a stack, the tab buttons of the frame's title bar, Alt+1..3,
// the command line's pages, and numbers handed to the access list.
#include "tests/apps/parking/pagesfixture.h"

#include "apps/parking/pages/archivewidget.h"
#include "apps/parking/pages/mainwindow.h"
#include "apps/parking/pages/onlinewidget.h"
#include "apps/parking/pages/sufferednumberswidget.h"
#include "apps/parking/widgets/onliner.h"
#include "widgets/controls/orbtabpanel.h"
#include "widgets/window/orbwindow.h"

#include <QStackedWidget>
#include <QTest>

namespace {

class MainWindowPages : public PagesNet
{
};

TEST_F(MainWindowPages, TabsShortcutsAndCommandLinePages)
{
    ProgramWindows windows;
    MainWindow* main = windows.main();
    QStackedWidget* stack = main->stack();
    auto checked = [main] {
        QList<int> on;
        for (int i = 0; i < 3; ++i)
            if (main->tabButton(i)->isChecked())
                on << i;
        return on;
    };
    // Without arguments: the archive page with its button checked.
    EXPECT_EQ(stack->currentWidget(), main->archive());
    EXPECT_EQ(checked(), QList<int>({0}));

    main->tabButton(2)->click();
    EXPECT_EQ(stack->currentWidget(), main->onLine());
    EXPECT_EQ(checked(), QList<int>({2}));
    windows.frame()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(windows.frame()));
    QTest::keyClick(main, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(stack->currentWidget(), main->suffered());
    EXPECT_EQ(checked(), QList<int>({1}));
    QTest::keyClick(main, Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(stack->currentWidget(), main->archive());

    // The large-number display has no button; next and previous wrap around.
    main->setPage(MainWindow::OnLinerPage, QString());
    EXPECT_EQ(stack->currentWidget(), main->onLiner());
    EXPECT_TRUE(checked().isEmpty());
    QMetaObject::invokeMethod(main, "showNext");
    EXPECT_EQ(stack->currentIndex(), 0);
    QMetaObject::invokeMethod(main, "showPrevious");
    EXPECT_EQ(stack->currentIndex(), 3);
    main->setPage(7, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(stack->currentIndex(), 3);
}

} // namespace

// The style's decoration of ordinary dialogs: title label, frameless flags, size, outline and
// dragging by the title.
#include "tests/widgets/suitelook.h"

#include "widgets/style/dialogpolisher.h"
#include "widgets/style/orbstyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Recognises the decoration by its heading markup among the dialog's direct children. All matches
// are returned, so a test can detect a second label as well as a missing one.
QList<QLabel*> titleLabels(QDialog& dlg)
{
    QList<QLabel*> found;
    for (QLabel* l : dlg.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (l->text().startsWith(QLatin1String("<H1>")))
            found.append(l);
    return found;
}

// The polisher is attached as a child object of the dialog, so its presence shows that the dialog
// was taken on for decoration.
bool hasPolisher(const QDialog& dlg)
{
    for (QObject* child : dlg.children())
        if (dynamic_cast<OrbStyle::DialogPolisher*>(child))
            return true;
    return false;
}

// The returned dialog is not yet polished, so a test can still change its size or note its flags
// before the style acts. The layout hands the button to the dialog, which frees it.
std::unique_ptr<QDialog> dialogWithLayout(const QString& title, Qt::WindowFlags flags = {})
{
    auto dlg = std::make_unique<QDialog>(nullptr, flags);
    dlg->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dlg.get());
    layout->addWidget(new QPushButton(QStringLiteral("body")));
    return dlg;
}

// Delivers the event directly and at once. Local and global positions are passed separately and
// need not agree with where the widget really is.
void sendMouse(QWidget* target, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &ev);
}

TEST(DialogDecoration, OrdinaryDialogGetsTitleLabelAsMenuBarAndSplashFlags)
{
    auto dlg = dialogWithLayout(QStringLiteral("Template properties"));
    // Qt normally polishes a widget when it is first shown. This call brings that forward, so the
    // decoration can be checked without opening a window.
    dlg->ensurePolished();
    const QList<QLabel*> labels = titleLabels(*dlg);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), QStringLiteral("<H1>Template properties</H1>"));
    EXPECT_EQ(labels.first()->margin(), 5);
    EXPECT_EQ(dlg->layout()->menuBar(), labels.first());
    EXPECT_EQ(dlg->windowType(), Qt::SplashScreen);
}

TEST(DialogDecoration, FramelessDialogIsLeftAlone)
{
    auto dlg = dialogWithLayout(QStringLiteral("Plain"), Qt::Dialog | Qt::FramelessWindowHint);
    const Qt::WindowFlags before = dlg->windowFlags();
    dlg->ensurePolished();
    EXPECT_TRUE(titleLabels(*dlg).isEmpty());
    EXPECT_EQ(dlg->windowFlags(), before);
    EXPECT_FALSE(hasPolisher(*dlg));
}

TEST(DialogDecoration, DialogWithoutLayoutStillGetsLabelAndFilter)
{
    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Bare"));
    dlg.ensurePolished();
    const QList<QLabel*> labels = titleLabels(dlg);
    ASSERT_EQ(labels.size(), 1);
    // Without a layout there is no menu bar place to hold the label, so it is enough that the
    // dialog owns it.
    EXPECT_EQ(labels.first()->parentWidget(), &dlg);
    EXPECT_EQ(dlg.windowType(), Qt::SplashScreen);
    EXPECT_TRUE(hasPolisher(dlg));
}

TEST(DialogDecoration, SplashScreenDialogKeepsItsFlags)
{
    auto dlg = dialogWithLayout(QStringLiteral("Splash"), Qt::SplashScreen);
    const Qt::WindowFlags before = dlg->windowFlags();
    dlg->ensurePolished();
    EXPECT_EQ(dlg->windowFlags(), before);
    EXPECT_EQ(dlg->windowType(), Qt::SplashScreen);
    // Unlike a frameless dialog, one that is already a splash screen still gets its title; only
    // its flags have nothing to change.
    EXPECT_EQ(titleLabels(*dlg).size(), 1);
}

// Whatever hints a dialog was made with, it ends with the flags of Qt::SplashScreen alone (and
// the default hints Qt adds to them).
TEST(DialogDecoration, DialogFlagsEndExactlySplashScreen)
{
    // This dialog is never polished. Its flags are read back after setting because Qt may add
    // hints of its own, and the comparison has to include them.
    QDialog plain;
    plain.setWindowFlags(Qt::SplashScreen);
    const Qt::WindowFlags splash = plain.windowFlags();
    for (const Qt::WindowFlags flags :
         {Qt::WindowFlags(Qt::Dialog), Qt::SplashScreen | Qt::WindowStaysOnTopHint,
          Qt::Tool | Qt::WindowTitleHint}) {
        auto dlg = dialogWithLayout(QStringLiteral("Flags"), flags);
        dlg->ensurePolished();
        EXPECT_EQ(dlg->windowFlags(), splash) << int(flags);
        EXPECT_FALSE(dlg->windowFlags() & Qt::WindowStaysOnTopHint) << int(flags);
    }
}

TEST(DialogDecoration, GrowsOnlyInTheDimensionBelowItsSizeHint)
{
    auto dlg = dialogWithLayout(QStringLiteral("Sizes"));
    // The width is far above what the contents need and the height far below, so only the height
    // may change.
    dlg->resize(1000, 10);
    dlg->ensurePolished();
    EXPECT_EQ(dlg->width(), 1000);
    EXPECT_GE(dlg->height(), dlg->sizeHint().height());
    EXPECT_GT(dlg->height(), 10);
}

TEST(DialogDecoration, RepolishingKeepsOneDecoration)
{
    auto dlg = dialogWithLayout(QStringLiteral("Once"));
    dlg->ensurePolished();
    QApplication::style()->polish(dlg.get());
    // Changing the application's style sheet makes Qt polish existing widgets again. Together with
    // the direct calls this repeats the decoration by both routes, and a second title label would
    // show that it piled up.
    qApp->setStyleSheet(qApp->styleSheet() + QStringLiteral("\nQLabel {}"));
    QApplication::style()->polish(dlg.get());
    EXPECT_EQ(titleLabels(*dlg).size(), 1);
}

TEST(DialogDecoration, OutlineAndGlossArePaintedInPlaceOfTheDialog)
{
    auto dlg = dialogWithLayout(QStringLiteral("Outline"));
    dlg->resize(300, 200);
    dlg->ensurePolished();
    const QImage img = dlg->grab().toImage();
    // The samples below take widget coordinates as image pixels, which is right only if the two
    // sizes agree.
    ASSERT_EQ(img.size(), dlg->size());
    const QColor outline(64, 64, 64);
    // Edges below the glossy header and away from the children.
    EXPECT_EQ(img.pixelColor(0, img.height() - 5), outline);
    EXPECT_EQ(img.pixelColor(img.width() - 1, img.height() - 5), outline);
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() - 1), outline);
    // Inside, the dialog's own (black) background; in the header's top band, white gloss over it.
    EXPECT_EQ(img.pixelColor(3, img.height() - 5), QColor(Qt::black));
    EXPECT_GT(orbtest::brightness(img.pixelColor(img.width() - 3, 3)), 40);
}

TEST(DialogDecoration, DraggingTheTitleMovesTheDialog)
{
    auto dlg = dialogWithLayout(QStringLiteral("Drag me"));
    // Showing polishes the dialog and so creates the title label looked up below. The move comes
    // after it, to give the drag a known starting point.
    dlg->show();
    dlg->move(100, 100);
    QLabel* title = titleLabels(*dlg).value(0);
    ASSERT_NE(title, nullptr);

    // Moving without a press does nothing.
    sendMouse(title, QEvent::MouseMove, QPoint(10, 10), QPoint(400, 400), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dlg->pos(), QPoint(100, 100));

    sendMouse(title, QEvent::MouseButtonPress, QPoint(10, 6), QPoint(200, 150), Qt::LeftButton,
              Qt::LeftButton);
    sendMouse(title, QEvent::MouseMove, QPoint(30, 16), QPoint(220, 170), Qt::NoButton, Qt::LeftButton);
    // The dialog goes to the global position minus the point pressed inside the label: (220 - 10,
    // 170 - 6). Adding the pointer's travel of (20, 20) to the old position would have given (120,
    // 120) instead.
    EXPECT_EQ(dlg->pos(), QPoint(210, 164));

    sendMouse(title, QEvent::MouseButtonRelease, QPoint(30, 16), QPoint(220, 170), Qt::LeftButton,
              Qt::NoButton);
    // The pointer is now far away, so a drag that outlived the release would be plain to see in
    // the position.
    sendMouse(title, QEvent::MouseMove, QPoint(60, 16), QPoint(500, 500), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dlg->pos(), QPoint(210, 164));

    // Mouse input elsewhere in the dialog never moves it.
    sendMouse(dlg.get(), QEvent::MouseButtonPress, QPoint(50, 150), QPoint(260, 314), Qt::LeftButton,
              Qt::LeftButton);
    sendMouse(dlg.get(), QEvent::MouseMove, QPoint(80, 150), QPoint(600, 600), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dlg->pos(), QPoint(210, 164));
    dlg->hide();
}

} // namespace

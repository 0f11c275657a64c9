// The widget gallery program saves a screenshot of every widget of the library.
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

TEST(WidgetGallery, SavesTheWindowAndThePictureSheet)
{
    const QString shot = ovtest::tempDir() + QStringLiteral("/gallery.png");
    const QString sheet = ovtest::tempDir() + QStringLiteral("/sheet.png");
    for (const QStringList& args :
         {QStringList{QStringLiteral("--screenshot"), shot}, QStringList{QStringLiteral("--sheet"), sheet}}) {
        const ovtest::RunResult r = ovtest::run(QStringLiteral("widget-gallery"), args, 60000);
        ASSERT_FALSE(r.crashed) << r.err.constData();
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    }
    const QImage window(shot);
    ASSERT_FALSE(window.isNull());
    EXPECT_GE(window.width(), 1000);
    EXPECT_GE(window.height(), 700);
    EXPECT_LE(window.width(), 1280);
    EXPECT_LE(window.height(), 1024);
    // The title bar's head picture sits in the top-left corner, its orb a light blue.
    const QColor orb = window.pixelColor(12, 15);
    EXPECT_GT(orb.blue(), orb.red());
    const QImage pictures(sheet);
    ASSERT_FALSE(pictures.isNull());
    EXPECT_EQ(pictures.width(), 600);
}

} // namespace

// Pictures of what the Qt engine draws, kept in the build tree to be looked at: an off-screen
// page of images, gradients, outlines and atlas text, the same drawn onto a widget's window, and
// the plain text a program without font atlases falls back to.
#include "tests/render/fontcache.h"
#include "tests/render/scopedengine.h"

#include "render/fonts/drawfontmap.h"
#include "render/image/drawimg.h"
#include "render/image/drawpaintermarkup.h"
#include "render/image/drawscreen.h"
#include "render/qt/qtengine.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QWidget>

namespace {

QString shotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(RENDER_SCREENSHOT_DIR));
    return QStringLiteral(RENDER_SCREENSHOT_DIR "/") + name;
}

QImage testPattern(int w, int h)
{
    QImage frame(w, h, QImage::Format_RGB32);
    QPainter p(&frame);
    const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                           Qt::magenta, Qt::red,    Qt::blue, Qt::black};
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRect(i * w / 8, 0, w / 8 + 1, h), bars[i]);
    return frame;
}

// One page: four windows, each with a picture, a gradient panel, an outline and lines of text
// laid out by the markup.
void drawPage(cDrawImg& page, const QSize& size)
{
    const QImage frame = testPattern(352, 288);
    const cDrawFontMap big(cFontInfo(QStringLiteral("Tahoma"), 23, -1, 2, QColor(0xff, 0, 0), Qt::black));
    const cDrawFontMap small(
        cFontInfo(QStringLiteral("Tahoma"), 12, -1, 2, QColor(0x30, 0x40, 0x30), Qt::black));
    const cDrawFontMap system(
        cFontInfo(QStringLiteral("System"), 10, 75, 1, QColor(0xff, 0xff, 0), Qt::black));
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    for (int i = 0; i < 4; ++i) {
        const QRect window(QPoint((i % 2) * w, (i / 2) * h), QSize(w - 2, h - 2));
        if (i == 3)
            page.drawGradient(window, QColor(0, 0, 64), QColor(160, 200, 255));
        else
            page.drawImage(window, frame, frame.rect());
        page.drawRect(window, i == 0 ? QColor(Qt::yellow) : QColor(Qt::darkGray));
        cDrawPainterMarkup markup(window);
        for (int stack = 0; stack < 6; ++stack)
            markup.allocateFrom(stack, 8);
        page.drawText(markup.allocateFrom(0, 28), Qt::AlignLeft, QStringLiteral("Камера %1").arg(i + 1), big);
        page.drawText(markup.allocateFrom(1, 16), Qt::AlignRight,
                      QStringLiteral("17.12.2026 20:15:0%1").arg(i), system);
        page.drawText(markup.allocateFrom(3, 18), Qt::AlignHCenter,
                      QStringLiteral("Движение: 12%  GPS 55.75 N"), small);
    }
}

TEST(RenderScreenshots, PageOffScreenAndOnAWidget)
{
    ASSERT_TRUE(firstFontCacheRun().created);
    cQTEngine engine;
    const ScopedEngine scope(&engine);
    const QSize size(720, 480);
    {
        cDrawImg page;
        page.resize(size);
        ASSERT_TRUE(page.beginUpdate());
        page.fillRect(page.rect(), QColor(20, 20, 20));
        drawPage(page, size);
        page.endUpdate();
        const QImage out = engine.QImagefromDrawImage(&page);
        ASSERT_TRUE(out.save(shotPath("page-offscreen.png")));
        // The top-left window shows the first bar of the pattern, the last its gradient's edge.
        EXPECT_EQ(out.pixel(20, 120), QColor(Qt::white).rgba());
        EXPECT_EQ(out.pixel(size.width() - 4, size.height() - 4), QColor(0, 0, 64).rgba());
    }

    class Host : public QWidget
    {
    public:
        cDrawScreen screen;
        Host() { screen.setWidget(this); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            if (!screen.beginUpdate())
                return;
            drawPage(screen, size());
            screen.endUpdate();
        }
    } host;
    host.resize(size);
    engine.init(&host);
    const QImage shot = host.grab().toImage();
    ASSERT_TRUE(shot.save(shotPath("page-widget.png")));
    EXPECT_EQ(shot.pixel(20, 120), QColor(Qt::white).rgb());
    // Gradients are drawn into pictures only: the last window stays black on a screen.
    EXPECT_EQ(shot.pixel(size.width() / 2 + 100, size.height() / 2 + 100), QColor(Qt::black).rgb());
}

TEST(RenderScreenshots, WithoutGeneratorTheProgramGoesOnWithPlainText)
{
    const QString out = shotPath("plain-text-fallback.png");
    QFile::remove(out);
    const QString settings = ovtest::tempDir() + QStringLiteral("/fallback-settings");
    QDir().mkpath(settings);
    const ovtest::RunResult r = ovtest::run(QStringLiteral(RENDER_FALLBACK_PROBE), {out, settings}, 120000);
    ASSERT_FALSE(r.crashed) << r.err.constData();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Can't create font map!"));
    const QImage shot(out);
    ASSERT_FALSE(shot.isNull());
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            red += qRed(shot.pixel(x, y)) > 128 && qGreen(shot.pixel(x, y)) < 100;
    }
    EXPECT_GT(red, 20);
    // The probe's cache folder was made, and stays empty.
    EXPECT_TRUE(QDir(settings + QStringLiteral("/Orb/FontCache")).exists());
    EXPECT_TRUE(QDir(settings + QStringLiteral("/Orb/FontCache")).isEmpty());
}

} // namespace

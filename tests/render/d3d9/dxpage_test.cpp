// The same page drawn by the Direct3D engine and by the Qt engine onto a widget: window images
// with scaled pictures, one with a fill over it, outlines and atlas text. Both screenshots are kept to be looked at;
// they must agree but for the engines' known differences (bilinear against nearest scaling at
// colour edges, letters spaced by one border more).
#include "tests/render/d3d9/dxfixture.h"
#include "tests/render/fontcache.h"

#include "render/fonts/drawfontmap.h"
#include "render/image/drawpaintermarkup.h"
#include "render/qt/qtengine.h"

#include <QDir>
#include <QRegion>

#include <array>
#include <QPainter>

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
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRect(i * w / 8, 0, w / 8 + 1, h), bars[i]);
    return frame;
}

// Each window's picture lives in an image of its own, as the video painters keep it: the
// Direct3D engine holds one picture per image, fitted to wherever the image is drawn. The fourth
// window's image has a fill over its picture.
void drawWindowImage(cDrawImg& img, int i)
{
    const QImage frame = i == 3 ? testPattern(176, 144) : testPattern(352, 288);
    img.drawImage(img.rect(), frame, frame.rect());
    if (i == 3)
        img.fillRect(QRect(40, 140, 120, 40), QColor(40, 120, 200));
}

QRect windowRect(int i, const QSize& page)
{
    const int w = page.width() / 2;
    const int h = page.height() / 2;
    return QRect(QPoint((i % 2) * w, (i / 2) * h), QSize(w - 2, h - 2));
}

// The two text lines of a window: its name at the top, its time at the bottom.
std::array<QRect, 2> textStrips(const QRect& window)
{
    cDrawPainterMarkup markup(window);
    for (int stack = 0; stack < 6; ++stack)
        markup.allocateFrom(stack, 8);
    return {markup.allocateFrom(0, 28), markup.allocateFrom(3, 16)};
}

void drawPage(cDrawImg& page, cDrawImg* windows, const QSize& size)
{
    const cDrawFontMap big(cFontInfo(QStringLiteral("Tahoma"), 23, -1, 2, QColor(0xff, 0, 0), Qt::black));
    const cDrawFontMap system(cFontInfo(QStringLiteral("System"), 10, 75, 1, QColor(0xff, 0xff, 0), Qt::black));
    page.fillRect(QRect(QPoint(0, 0), size), QColor(20, 20, 20));
    for (int i = 0; i < 4; ++i) {
        const QRect window = windowRect(i, size);
        page.drawImage(window, windows[i]);
        page.drawRect(window, i == 0 ? QColor(Qt::yellow) : QColor(Qt::darkGray));
        const auto strips = textStrips(window);
        page.drawText(strips[0], Qt::AlignLeft, QStringLiteral("Камера %1").arg(i + 1), big);
        page.drawText(strips[1], Qt::AlignRight, QStringLiteral("17.12.2026 20:15:0%1").arg(i), system);
    }
}

class PageHost : public QWidget
{
public:
    cDrawScreen screen;
    cDrawImg windows[4];
    PageHost()
    {
        screen.setWidget(this);
        resize(720, 480);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        for (int i = 0; i < 4; ++i) {
            windows[i].resize(windowRect(i, size()).size());
            if (windows[i].beginUpdate()) {
                drawWindowImage(windows[i], i);
                windows[i].endUpdate();
            }
        }
        screen.resize(size());
        if (!screen.beginUpdate())
            return;
        drawPage(screen, windows, size());
        screen.endUpdate();
    }
};

QImage shoot(cDrawEngine& engine, const QString& name)
{
    const ScopedEngine scope(&engine);
    PageHost host;
    EXPECT_TRUE(engine.init(&host));
    const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shot.save(shotPath(name)));
    return shot;
}

int channelDifference(QRgb p, QRgb q)
{
    return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
}

// Pixels of `area` that `is` takes for ink.
int inkIn(const QImage& shot, const QRect& area, bool (*is)(QRgb))
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += is(shot.pixel(x, y));
    return n;
}

bool isRedInk(QRgb p)
{
    return qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80;
}

bool isYellowInk(QRgb p)
{
    return qRed(p) > 180 && qGreen(p) > 180 && qBlue(p) < 80;
}

TEST(DXEnginePage, TheSamePageAsTheQtEngineWithinATolerance)
{
    ASSERT_TRUE(firstFontCacheRun().created);
    cQTEngine qt;
    cDXEngine dx;
    const QImage a = shoot(qt, QStringLiteral("page-qt-engine.png"));
    const QImage b = shoot(dx, QStringLiteral("page-d3d9-engine.png"));
    ASSERT_EQ(a.size(), b.size());
    // Text is spaced differently by the two engines: its lines are compared by their ink only.
    QRegion text;
    for (int i = 0; i < 4; ++i)
        for (const QRect& strip : textStrips(windowRect(i, a.size())))
            text += strip;
    qint64 sum = 0;
    qint64 far = 0;
    qint64 compared = 0;
    QImage diff(a.size(), QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const int d = channelDifference(a.pixel(x, y), b.pixel(x, y));
            diff.setPixel(x, y, qRgb(d, d, d));
            if (text.contains(QPoint(x, y)))
                continue;
            sum += d;
            far += d > 64;
            ++compared;
        }
    }
    diff.save(shotPath(QStringLiteral("page-d3d9-qt-difference.png")));
    // Bilinear against nearest scaling differs only on the bars' edges: a column or two at each
    // of the 28 edges (about 2 % of the page).
    EXPECT_LT(double(sum) / double(compared), 3.0);
    EXPECT_LT(double(far) / double(compared), 0.03);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto strips = textStrips(windowRect(i, a.size()));
        // The name's left part lies on the white, yellow and cyan bars, the time's right part on
        // magenta, red, blue and black: the text's own colour is found nowhere else there.
        const QRect name(strips[0].left(), strips[0].top(), 140, strips[0].height());
        const QRect time(strips[1].right() - 140, strips[1].top(), 140, strips[1].height());
        const int nameQt = inkIn(a, name, isRedInk), nameDx = inkIn(b, name, isRedInk);
        const int timeQt = inkIn(a, time, isYellowInk), timeDx = inkIn(b, time, isYellowInk);
        EXPECT_GT(nameQt, 200);
        EXPECT_GT(timeQt, 100);
        EXPECT_NEAR(nameDx, nameQt, nameQt / 4);
        EXPECT_NEAR(timeDx, timeQt, timeQt / 4);
    }
    // Windows, outlines and the fill over the fourth picture sit in the same places.
    for (const QPoint at : {QPoint(20, 120), QPoint(400, 120), QPoint(0, 0), QPoint(358, 100), QPoint(450, 400),
                            QPoint(365, 300)})
        EXPECT_EQ(QColor(a.pixel(at)).name(), QColor(b.pixel(at)).name()) << at.x() << "," << at.y();
}

} // namespace

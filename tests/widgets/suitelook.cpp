/*
 * Gives the widget tests one common look and simple measures for comparing colours and images. The
 * look is an environment registered during static initialisation, which Google Test sets up before
 * the first test. The measures keep no state, so tests can call them in any order.
 */
#include "tests/widgets/suitelook.h"

#include "widgets/style/orbstyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include <algorithm>
#include <cstdlib>

namespace {

class SuiteLook : public ::testing::Environment
{
public:
    void SetUp() override
    {
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
        auto* style = new OrbStyle;
        // The application takes ownership of the style, so it isn't deleted here.
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
    }
};

// Google Test owns the environment.
const auto* const g_suiteLook = ::testing::AddGlobalTestEnvironment(new SuiteLook);

} // namespace

namespace orbtest {

int colorDistance(const QColor& a, const QColor& b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

int brightness(const QColor& c)
{
    return (c.red() + c.green() + c.blue()) / 3;
}

bool isBluish(const QColor& c)
{
    return c.blue() > c.red() + 25 && c.blue() > 60;
}

int differingPixels(const QImage& a, const QImage& b)
{
    // Images of different size count as wholly different.
    if (a.size() != b.size())
        return a.width() * a.height();
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col)
            n += x.pixel(col, row) != y.pixel(col, row);
    return n;
}

} // namespace orbtest

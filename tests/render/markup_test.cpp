// Strips for lines of text taken from the six stacks of a painter's rectangle.
#include "render/image/drawpaintermarkup.h"

#include <gtest/gtest.h>

namespace {

TEST(PainterMarkup, StacksGrowFromTheirEdgesIndependently)
{
    cDrawPainterMarkup markup(QRect(QPoint(0, 0), QPoint(99, 199)));
    EXPECT_EQ(markup.size(), QSize(100, 200));
    struct Step
    {
        int type;
        int height;
        QRect strip;
    };
    const Step steps[] = {
        {0, 8, QRect(QPoint(8, 0), QPoint(91, 7))},
        {0, 20, QRect(QPoint(8, 8), QPoint(91, 27))},
        {1, 20, QRect(QPoint(8, 0), QPoint(91, 19))},
        {3, 10, QRect(QPoint(8, 190), QPoint(91, 199))},
        {3, 5, QRect(QPoint(8, 185), QPoint(91, 189))},
        {5, 10, QRect(QPoint(8, 190), QPoint(91, 199))},
        // Outside the six stacks: a strip at the top of the coordinate space, nothing recorded.
        {7, 10, QRect(QPoint(8, 0), QPoint(91, 9))},
        {-1, 4, QRect(QPoint(8, 0), QPoint(91, 3))},
        {2, 4, QRect(QPoint(8, 0), QPoint(91, 3))},
        {0, 2, QRect(QPoint(8, 28), QPoint(91, 29))},
    };
    for (const Step& s : steps)
        EXPECT_EQ(markup.allocateFrom(s.type, s.height), s.strip) << s.type << " " << s.height;
}

TEST(PainterMarkup, NewGeometryKeepsTheUsedHeights)
{
    cDrawPainterMarkup markup(QRect(10, 20, 50, 60));
    EXPECT_EQ(markup.allocateFrom(4, 6), QRect(QPoint(18, 74), QPoint(51, 79)));
    markup.setGeometry(QRect(0, 0, 40, 100));
    EXPECT_EQ(markup.geometry(), QRect(0, 0, 40, 100));
    EXPECT_EQ(markup.allocateFrom(4, 6), QRect(QPoint(8, 88), QPoint(31, 93)));
}

} // namespace

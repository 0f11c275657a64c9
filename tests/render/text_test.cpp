// Text drawn by copying letters from an atlas, placed by the alignment flags, and measured.
#include "tests/render/handatlas.h"

#include "render/image/drawimg.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

namespace {

// The smallest rectangle holding every pixel that is not transparent.
QRect inkBox(const QImage& image)
{
    // Starts null, and uniting a null rectangle with another gives the other. A fully transparent
    // image therefore returns a null box, which the tests use to show that nothing was drawn.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Each letter has its own opaque colour and size, so one pixel tells which letter was drawn there.
// The third is keyed by its single-byte code, not by its Unicode value.
const QList<HandAtlas::Letter> kLetters = {
    {'A', 5, 10, 0xffff0000},
    {'B', 7, 12, 0xff00ff00},
    {0xC6 /* Ж */, 9, 11, 0xff0000ff},
};

TEST(AtlasText, AlignmentFlagsPlaceTheLine)
{
    cQTEngine engine;
    const HandAtlas font(kLetters, 0);
    const QRect target(QPoint(10, 10), QPoint(59, 39)); // 50 x 30
    // "AB" is 12 wide and 12 high.
    struct Case
    {
        const char* what;
        int flags;
        QPoint topLeft;
    };
    // Right and bottom are taken from QRect's inclusive edges: 59 - 12 = 47 and 39 - 12 = 27, one
    // less than a flush fit. Centring uses the full size: 10 + (50 - 12) / 2 = 29 across and 10 +
    // (30 - 12) / 2 = 19 down. The last case has bits above the low byte only, so it lands at the
    // top left.
    const Case cases[] = {
        {"top left", 0, {10, 10}},
        {"bottom: one row above the last", Qt::AlignBottom, {10, 27}},
        {"vertical centre", Qt::AlignVCenter, {10, 19}},
        {"right: one column short of the edge", Qt::AlignRight, {47, 10}},
        {"horizontal centre", Qt::AlignHCenter, {29, 10}},
        {"bottom wins over vertical centre", Qt::AlignBottom | Qt::AlignVCenter, {10, 27}},
        {"right wins over horizontal centre", Qt::AlignRight | Qt::AlignHCenter | Qt::AlignBottom, {47, 27}},
        {"centre both", Qt::AlignCenter, {29, 19}},
        {"only the low byte counts", Qt::AlignRight << 8 | Qt::TextWordWrap, {10, 10}},
    };
    for (const Case& c : cases) {
        cDrawImg img(&engine);
        img.resize(70, 50);
        ASSERT_TRUE(img.beginUpdate());
        img.drawText(target, c.flags, QStringLiteral("AB"), font);
        img.endUpdate();
        const QImage out = engine.QImagefromDrawImage(&img);
        EXPECT_EQ(inkBox(out), QRect(c.topLeft, QSize(12, 12))) << c.what;
        EXPECT_EQ(out.pixel(c.topLeft), 0xffff0000u) << c.what;
        // Column 5 is the first after the 5 columns of A, and row 11 is the last of B's 12, so
        // this checks both the advance and the height.
        EXPECT_EQ(out.pixel(c.topLeft + QPoint(5, 11)), 0xff00ff00u) << c.what;
    }
}

TEST(AtlasText, LettersComeThroughTheSingleByteTableAndBordersWidenTheBox)
{
    cQTEngine engine;
    const HandAtlas font(kLetters, 1);
    cDrawImg img(&engine);
    img.resize(60, 20);
    ASSERT_TRUE(img.beginUpdate());
    img.drawText(QRect(0, 0, 60, 20), 0, QStringLiteral("ЖA"), font);
    img.endUpdate();
    const QImage out = engine.QImagefromDrawImage(&img);
    // Ж is byte 0xC6 (9 wide); the pen moves by the letter widths, each copy is 3 px larger.
    EXPECT_EQ(out.pixel(0, 0), 0xff0000ffu);
    // Even with border 1 the second letter starts at column 9, straight after the first letter's 9
    // columns.
    EXPECT_EQ(out.pixel(9, 0), 0xffff0000u);
    // 9 + 5 = 14 columns, and 11 rows from the taller letter: the larger copies add no visible
    // pixels around the line.
    EXPECT_EQ(inkBox(out), QRect(0, 0, 14, 11));
}

TEST(AtlasText, NothingIsDrawnIntoAnEmptyRectangleOrOutsideAnUpdate)
{
    cQTEngine engine;
    const HandAtlas font(kLetters, 0);
    cDrawImg img(&engine);
    img.resize(30, 30);
    // Drawn before beginUpdate, so it must leave no trace in the image that is read at the end.
    img.drawText(QRect(0, 0, 30, 30), 0, QStringLiteral("A"), font);
    ASSERT_TRUE(img.beginUpdate());
    // Built from inclusive corners, this rectangle has width 0 and the next one height 0.
    img.drawText(QRect(QPoint(0, 0), QPoint(-1, 29)), 0, QStringLiteral("A"), font);
    img.drawText(QRect(QPoint(0, 5), QPoint(29, 4)), 0, QStringLiteral("A"), font);
    img.endUpdate();
    EXPECT_TRUE(inkBox(engine.QImagefromDrawImage(&img)).isNull());
}

TEST(AtlasText, MeasureStringAddsABorderPerLetterAndTwoMore)
{
    struct Case
    {
        QString text;
        int border;
        QSize size;
    };
    // The width is the sum of letter width plus border, then two more borders: for "AB" with
    // border 2, 7 + 9 + 4 = 20. The height is that of the tallest letter, without any border, so
    // an empty text has height 0 but still a width of two borders.
    const Case cases[] = {
        {QStringLiteral("AB"), 2, {(5 + 2) + (7 + 2) + 4, 12}},
        {QStringLiteral("AB"), 0, {12, 12}},
        {QStringLiteral("BA"), 1, {(7 + 1) + (5 + 1) + 2, 12}},
        {QStringLiteral("Ж"), 2, {9 + 2 + 4, 11}},
        {QString(), 3, {6, 0}},
        // A letter the atlas has no rectangle for counts its border only.
        {QStringLiteral("Z"), 2, {0 + 2 + 4, 0}},
    };
    for (const Case& c : cases) {
        const HandAtlas font(kLetters, c.border);
        EXPECT_EQ(font.MeasureString(c.text), QRect(QPoint(0, 0), c.size))
            << c.text.toStdString() << " " << c.border;
    }
    // A map built without an atlas answers every one of these questions with an empty value, so
    // callers can measure with it before having a font.
    const cDrawFontMap none;
    EXPECT_EQ(none.MeasureString(QStringLiteral("AB")), QRect(0, 0, 0, 0));
    EXPECT_TRUE(none.LetterRect('A').isNull());
    EXPECT_TRUE(none.image().isNull());
    EXPECT_EQ(none.border(), 0);
}

TEST(AtlasText, AMapWithoutAtlasDrawsPlainTextInItsColour)
{
    cQTEngine engine;
    cDrawFontMap none;
    cDrawImg img(&engine);
    img.resize(120, 40);
    ASSERT_TRUE(img.beginUpdate());
    img.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("WWW"), none);
    img.endUpdate();
    // The shapes depend on the fonts installed, so the test asks only for some ink, all of it
    // within the image.
    const QRect ink = inkBox(engine.QImagefromDrawImage(&img));
    EXPECT_FALSE(ink.isNull());
    EXPECT_TRUE(img.rect().contains(ink));
}

} // namespace

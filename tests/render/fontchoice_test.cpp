// Which loaded atlas serves a request, whatever the order the cache folder listed them in.
#include "render/fonts/drawfontmap.h"
#include "render/fonts/fontchoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Gives the text of the chosen key instead of its index, so that results compare across
// differently ordered lists. A negative index, meaning no choice, becomes "none".
QString chosen(const QList<cFontInfo>& loaded, const cFontInfo& wanted)
{
    const qsizetype i = chooseFontMap(loaded, wanted);
    return i < 0 ? QStringLiteral("none") : loaded.at(i).text;
}

// The built-in set in every rotation of both directions and in many shuffles.
QList<QList<cFontInfo>> orders()
{
    QList<QList<cFontInfo>> all;
    QList<cFontInfo> list = cDrawFontMap::defaultFontSet();
    for (int pass = 0; pass < 2; ++pass) {
        // A full round of one-step rotations brings the list back to where it began, so the
        // reverse below starts the second pass from the exact mirror order. With n keys the two
        // passes give 2n lists.
        for (qsizetype r = 0; r < list.size(); ++r) {
            all.append(list);
            std::rotate(list.begin(), list.begin() + 1, list.end());
        }
        std::reverse(list.begin(), list.end());
    }
    // The fixed seed repeats the same shuffles in every run of a build, so a failing order can be
    // reproduced.
    std::mt19937 random(19);
    for (int i = 0; i < 500; ++i) {
        std::shuffle(list.begin(), list.end(), random);
        all.append(list);
    }
    return all;
}

TEST(FontChoice, BuiltInSetAnswersTheSameInAnyOrder)
{
    struct Case
    {
        cFontInfo wanted;
        QString atlas;
    };
    // The wanted size is an upper limit. 20 gets 12 although 23 is nearer, 100 gets 23, and 11
    // gets 10. Colour then decides among atlases of one size, whatever their place in the list.
    const Case cases[] = {
        {cFontInfo(QStringLiteral("Tahoma"), 20, -1, 2, QColor(0x30, 0x40, 0x30), Qt::black),
         QStringLiteral("Tahoma_12_-1_2_ff304030_ff000000")},
        {cFontInfo(QStringLiteral("Tahoma"), 23, -1, 2, QColor(0xff, 0, 0), Qt::black),
         QStringLiteral("Tahoma_23_-1_2_ffff0000_ff000000")},
        {cFontInfo(QStringLiteral("Tahoma"), 100, -1, 2, QColor(0x30, 0x30, 0x40), Qt::black),
         QStringLiteral("Tahoma_23_-1_2_ff303040_ff000000")},
        {cFontInfo(QStringLiteral("Tahoma"), 11, -1, 2, QColor(0xff, 0, 0), Qt::black),
         QStringLiteral("Tahoma_10_-1_2_ffff0000_ff000000")},
        {cFontInfo(QStringLiteral("System"), 12, 75, 1, QColor(0xff, 0xff, 0), Qt::black),
         QStringLiteral("System_10_75_1_ffffff00_ff000000")},
    };
    const QList<QList<cFontInfo>> lists = orders();
    for (const Case& c : cases) {
        for (const QList<cFontInfo>& list : lists)
            ASSERT_EQ(chosen(list, c.wanted), c.atlas) << c.wanted.text.toStdString();
    }
}

TEST(FontChoice, WithoutASmallerFontOfTheNameTheFirstLoadedServes)
{
    const QList<cFontInfo> set = cDrawFontMap::defaultFontSet();
    struct Case
    {
        const char* what;
        cFontInfo wanted;
    };
    const Case cases[] = {
        {"unknown family", cFontInfo(QStringLiteral("Arial"), 12, -1, 2)},
        {"names are case-sensitive", cFontInfo(QStringLiteral("tahoma"), 12, -1, 2)},
        {"every size of the family is larger", cFontInfo(QStringLiteral("Tahoma"), 9, -1, 2)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chosen(set, c.wanted), set.first().text) << c.what;
    // With nothing loaded there is no first atlas to fall back on, so the index is -1.
    EXPECT_EQ(chooseFontMap({}, cFontInfo(QStringLiteral("Tahoma"), 12)), -1);
}

TEST(FontChoice, ASmallerFontWinsATieOnlyByMatchingWhatTheBestMisses)
{
    const cFontInfo big(QStringLiteral("F"), 12, -1, 2, Qt::red, Qt::black);
    const cFontInfo smallRight(QStringLiteral("F"), 10, -1, 2, Qt::green, Qt::black);
    const cFontInfo smallWrong(QStringLiteral("F"), 10, 75, 1, Qt::blue, Qt::white);
    const cFontInfo wanted(QStringLiteral("F"), 20, -1, 2, Qt::green, Qt::black);
    // The bigger font misses the green letters and the smaller one has them, so coming later it
    // takes over. In the next line the bigger font comes later and wins by its size. The third has
    // a smaller font that is wrong in colour too, so it repairs nothing.
    EXPECT_EQ(chosen({big, smallRight}, wanted), smallRight.text);
    EXPECT_EQ(chosen({smallRight, big}, wanted), big.text);
    EXPECT_EQ(chosen({big, smallWrong}, wanted), big.text);
    // Among equal sizes each repairs something the other misses, so the later one wins.
    const cFontInfo heavy(QStringLiteral("F"), 12, 75, 2, Qt::green, Qt::black);
    const cFontInfo light(QStringLiteral("F"), 12, -1, 0, Qt::red, Qt::white);
    // The first key misses only the weight, which the second has. The second misses the border and
    // both colours, which the first has. Each can therefore displace the other.
    EXPECT_EQ(chosen({heavy, light}, wanted), light.text);
    EXPECT_EQ(chosen({light, heavy}, wanted), heavy.text);
    // A candidate that repairs nothing the best misses never replaces it.
    const cFontInfo exact(QStringLiteral("F"), 12, -1, 2, Qt::green, Qt::black);
    EXPECT_EQ(chosen({exact, heavy, light, smallRight}, wanted), exact.text);
}

} // namespace

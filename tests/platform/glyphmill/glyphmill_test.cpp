// glyphmill run as the font maps run it: its two files read back by Qt's own image reader and
// INI reader, its progress read from standard output, its fonts chosen by fontconfig.
#include "platform/glyphmill/atlasformat.h"
#include "platform/glyphmill/fontresolve.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSettings>
#include <QtEndian>

#include <array>
#include <set>

namespace {

// One atlas as read from disk. letters is indexed by byte value, and entries the table didn't
// supply stay empty rectangles.
struct Atlas
{
    QImage image;
    int count = 0;
    std::array<QRect, 256> letters;
};

// The key names both files, which differ in their extension. A file that can't be read raises no
// failure here: the image comes back null or the count 0, so a test that depends on them has to
// check.
Atlas readBack(const QString& folder, const QString& key)
{
    Atlas a;
    QImageReader reader(glyphatlas::cacheFile(folder, key, "png"), "PNG");
    a.image = reader.read();
    QSettings ini(glyphatlas::cacheFile(folder, key, "rects"), QSettings::IniFormat);
    a.count = ini.beginReadArray(QStringLiteral("rects"));
    // The count comes from the file, so the loop is capped to stay inside letters. a.count keeps
    // the number as stored, which lets a test notice a table of, say, 300 entries.
    for (int i = 0; i < std::min(a.count, 256); ++i) {
        ini.setArrayIndex(i);
        a.letters[i] = QRect(ini.value("x").toInt(), ini.value("y").toInt(), ini.value("w").toInt(),
                             ini.value("h").toInt());
    }
    ini.endArray();
    return a;
}

// Splits the output into four-byte big-endian numbers, so the bytes 00 00 00 64 give 100. One to
// three bytes left over at the end are dropped without notice, which is why the atlas test also
// checks that the size divides by four.
QList<qint32> progressValues(const QByteArray& out)
{
    QList<qint32> values;
    for (qsizetype i = 0; i + 4 <= out.size(); i += 4)
        values.append(qFromBigEndian<qint32>(out.constData() + i));
    return values;
}

// A pixel of clearly this colour: edges are smoothed into the border or the ground.
bool hasInkOf(const QImage& image, const QRect& box, QRgb colour)
{
    // bottom() and right() are the last row and column inside the box, hence <=. The box must lie
    // within the image, since pixel() is asked for each point of it.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // For opaque red ffff0000 a pixel with red 210 and green 30 counts, while red 200
            // doesn't, being 55 away from 255.
            if (qAlpha(p) >= 96 && std::abs(qRed(p) - qRed(colour)) <= 48 &&
                std::abs(qGreen(p) - qGreen(colour)) <= 48 && std::abs(qBlue(p) - qBlue(colour)) <= 48)
                return true;
        }
    }
    return false;
}

TEST(Glyphmill, WritesAnAtlasAndTableThatQtReadsBack)
{
    const QString folder = ovtest::tempDir() + QStringLiteral("/atlas");
    struct Case
    {
        QString key;
        int border;
        QRgb text;
    };
    // border and text repeat the fourth-from-last parts of each key by value:
    // Tahoma_23_-1_2_ffff0000_ff000000 has border 2 and text colour ffff0000. Change them together
    // with the key. The three keys cover borders 2, 1 and 0.
    for (const Case& c : {Case{QStringLiteral("Tahoma_23_-1_2_ffff0000_ff000000"), 2, 0xffff0000},
                          Case{QStringLiteral("System_10_75_1_ffffff00_ff000000"), 1, 0xffffff00},
                          Case{QStringLiteral("Courier_New_9_-1_0_ff00ff00_ff000000"), 0, 0xff00ff00}}) {
        SCOPED_TRACE(c.key.toStdString());
        const ovtest::RunResult r = ovtest::run(QStringLiteral("glyphmill"), {c.key, folder});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QList<qint32> values = progressValues(r.out);
        ASSERT_EQ(r.out.size() % 4, 0);
        ASSERT_FALSE(values.isEmpty());
        EXPECT_EQ(values.first(), 0);
        EXPECT_EQ(values.last(), 100);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));

        const Atlas a = readBack(folder, c.key);
        ASSERT_FALSE(a.image.isNull());
        EXPECT_TRUE(a.image.hasAlphaChannel());
        EXPECT_EQ(a.image.depth(), 32);
        ASSERT_EQ(a.count, 256);
        const QRect picture = a.image.rect();
        for (int b = 0; b < 256; ++b) {
            // The box the engines copy: the letter grown by three borders to the right and down.
            const QRect box = a.letters[b].adjusted(0, 0, 3 * c.border, 3 * c.border);
            EXPECT_TRUE(picture.contains(box)) << b;
            // With border 2 a letter of 10 by 20 pixels takes up 16 by 26. Two such boxes may
            // touch but not share a pixel, or copying one letter would bring along a piece of
            // another. Starting at b + 1 tests each pair once.
            for (int other = b + 1; other < 256; ++other)
                EXPECT_FALSE(box.intersects(a.letters[other].adjusted(0, 0, 3 * c.border, 3 * c.border)))
                    << b << " " << other;
        }
        // Letters for printable bytes, none for control bytes; Cyrillic through the byte table.
        EXPECT_EQ(a.letters[0x01].width(), 0);
        for (const int b : {int('A'), int('g'), 0xC0 /* А */, 0xFF /* я */, 0xB9 /* № */}) {
            EXPECT_GT(a.letters[b].width(), 0) << b;
            EXPECT_TRUE(hasInkOf(a.image, a.letters[b].adjusted(0, 0, 3 * c.border, 3 * c.border), c.text))
                << b;
        }
        // The counterpart of the check above: the space has no ink, so text colour in its box
        // would have to come from somewhere else.
        EXPECT_FALSE(hasInkOf(a.image, a.letters[' '].adjusted(0, 0, 3 * c.border, 3 * c.border), c.text));
    }
}

TEST(Glyphmill, FamiliesTheSystemLacksComeFromFontconfigSubstitutes)
{
    if (!ovtest::haveTool(QStringLiteral("fc-match")))
        GTEST_SKIP() << "fc-match not installed";
    for (const QString& name :
         {QStringLiteral("Tahoma"), QStringLiteral("Courier_New"), QStringLiteral("System")}) {
        // A key writes spaces as underscores, but fontconfig knows the family as "Courier New".
        // resolveFamily gets the name as the key has it and must arrive at the same answer.
        QString spaced = name;
        spaced.replace('_', ' ');
        // This format prints the first family name alone, with no line end, so the output can be
        // compared as it stands.
        const ovtest::RunResult r = ovtest::run(
            QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{family[0]}"), spaced});
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(resolveFamily(name), QString::fromUtf8(r.out)) << name.toStdString();
    }
    // The monospace substitute keeps every printable letter the same width; the other does not.
    const QString folder = ovtest::tempDir() + QStringLiteral("/families");
    for (const auto& [key, mono] : {std::pair{QStringLiteral("Courier_New_12_-1_1_ffffffff_ff000000"), true},
                                     std::pair{QStringLiteral("Tahoma_12_-1_1_ffffffff_ff000000"), false}}) {
        ASSERT_EQ(ovtest::run(QStringLiteral("glyphmill"), {key, folder}).exitCode, 0);
        const Atlas a = readBack(folder, key);
        std::set<int> widths;
        for (int b = 0x21; b < 0x7f; ++b)
            widths.insert(a.letters[b].width());
        // The range holds the 94 visible ASCII characters, without space and DEL. A set with one
        // element means that they all share one width.
        EXPECT_EQ(widths.size() == 1, mono) << key.toStdString();
    }
}

TEST(Glyphmill, RefusesBadArgumentsAndUnwritableFoldersWithoutReportingDone)
{
    const QString folder = ovtest::tempDir() + QStringLiteral("/refused");
    QDir().mkpath(folder);
    // A plain file where a directory would be needed makes the last case fail for root as well,
    // which taking away write permission would not.
    QFile blocker(folder + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString good = QStringLiteral("Tahoma_10_-1_2_ff303040_ff000000");
    struct Case
    {
        const char* what;
        QStringList args;
    };
    const Case cases[] = {
        {"no arguments", {}},
        {"no folder", {good}},
        {"not a key", {QStringLiteral("nonsense"), folder}},
        {"extra argument", {good, folder, folder}},
        {"folder below a file", {good, folder + QStringLiteral("/file/below")}},
    };
    for (const Case& c : cases) {
        const ovtest::RunResult r = ovtest::run(QStringLiteral("glyphmill"), c.args);
        EXPECT_FALSE(r.crashed) << c.what;
        EXPECT_NE(r.exitCode, 0) << c.what;
        const QList<qint32> values = progressValues(r.out);
        // A failing run may print nothing or stop partway, but its last number must not be 100,
        // which is how a successful run ends.
        EXPECT_TRUE(values.isEmpty() || values.last() != 100) << c.what;
    }
    // The refused runs must leave no picture or table behind, so the blocker is still the one file
    // in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("file")});
}

} // namespace

// Font keys and their text forms, which name the atlas files of the cache.
#include "render/fonts/fontinfo.h"

#include "settings/ovsettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

TEST(FontInfo, TextFormJoinsTheFieldsWithColoursInShortHex)
{
    struct Case
    {
        cFontInfo info;
        QString text;
    };
    // Colours are written as one alpha, red, green, blue number in hex without padding. Alpha 0x0a
    // therefore gives a123456, and green 0xab with alpha 0 gives ab00.
    const Case cases[] = {
        {cFontInfo(QStringLiteral("Tahoma"), 12, -1, 2, QColor(255, 0, 0), Qt::black),
         QStringLiteral("Tahoma_12_-1_2_ffff0000_ff000000")},
        {cFontInfo(QStringLiteral("System"), 10, 75, 1, Qt::white, Qt::black),
         QStringLiteral("System_10_75_1_ffffffff_ff000000")},
        // Transparent black is the single digit 0; no leading zeros anywhere.
        {cFontInfo(QStringLiteral("X"), 1, 0, 0, QColor(0, 0, 0, 0), QColor(0, 0, 1, 0)),
         QStringLiteral("X_1_0_0_0_1")},
        {cFontInfo(QStringLiteral("X"), 1, 0, 0, QColor(0x12, 0x34, 0x56, 0x0a), QColor(0, 0xab, 0, 0)),
         QStringLiteral("X_1_0_0_a123456_ab00")},
        // Defaults: size and weight -1, no border, white on black; the flag takes no part.
        {cFontInfo(QStringLiteral("Courier_New")), QStringLiteral("Courier_New_-1_-1_0_ffffffff_ff000000")},
        {cFontInfo(QStringLiteral("Tahoma"), 9, -1, 1, Qt::white, Qt::black, true),
         QStringLiteral("Tahoma_9_-1_1_ffffffff_ff000000")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.info.text, c.text);
}

TEST(FontInfo, ParsesTheFileNameOfAnAtlas)
{
    // A plain char literal selects the constructor that parses a file name. A QString selects the
    // one that takes a family name, so the two are not interchangeable.
    const cFontInfo info("Tahoma_12_-1_2_ffff0000_ff000000.png");
    EXPECT_EQ(info.name, QStringLiteral("Tahoma"));
    EXPECT_EQ(info.size, 12);
    EXPECT_EQ(info.weight, -1);
    EXPECT_EQ(info.border, 2);
    EXPECT_EQ(info.color, QColor(255, 0, 0));
    EXPECT_EQ(info.color.alpha(), 255);
    EXPECT_EQ(info.borderColor, QColor(0, 0, 0));
    EXPECT_FALSE(info.flag);
    EXPECT_EQ(info.text, QStringLiteral("Tahoma_12_-1_2_ffff0000_ff000000"));

    // The name takes every underscore but the last five; a folder before it is skipped.
    const cFontInfo courier(QStringLiteral("Courier_New"), 9, -1, 1);
    EXPECT_TRUE(courier.text.startsWith(QStringLiteral("Courier_New_9_-1_1_")));
    // The bytes need a variable of their own, since constData points into them.
    const QByteArray path = ("/cache/" + courier.text + ".rects").toUtf8();
    const cFontInfo back(path.constData());
    EXPECT_EQ(back.name, QStringLiteral("Courier_New"));
    EXPECT_EQ(back.text, courier.text);

    // Short colour forms read back to the same colours.
    const cFontInfo shortHex("X_1_0_0_0_ab00");
    // rgba() is compared because the alpha matters: a missing leading part reads as alpha 0, so
    // ab00 is green 0xab, fully transparent.
    EXPECT_EQ(shortHex.color.rgba(), 0u);
    EXPECT_EQ(shortHex.borderColor.rgba(), 0xab00u);
}

TEST(FontInfo, TextsWithoutAKeyLeaveItEmpty)
{
    // In order: nothing at all, no fields, one colour too few, upper-case hex, a negative border,
    // and a colour of nine digits, which is more than 32 bits hold. None may leave a half-filled
    // key.
    for (const char* bad : {"", "Tahoma.png", "Tahoma_12_-1_2_ffff0000", "Tahoma_12_-1_2_FFFF0000_FF000000",
                            "Tahoma_12_-1_-2_ff_ff", "Tahoma_12_-1_2_123456789_ff"}) {
        const cFontInfo info(bad);
        EXPECT_TRUE(info.name.isEmpty()) << bad;
        EXPECT_TRUE(info.text.isEmpty()) << bad;
        // An invalid colour differs from transparent black, which is valid and is what the text 0
        // reads as.
        EXPECT_FALSE(info.color.isValid()) << bad;
        EXPECT_FALSE(info.borderColor.isValid()) << bad;
        EXPECT_FALSE(info.flag) << bad;
    }
}

TEST(FontInfo, CacheFolderIsFontCacheBesideTheUserSettingsAndNeverMoves)
{
    const QString& folder = cFontInfo::makeCacheBasePath(QString());
    EXPECT_EQ(folder, OVSettings::fontMapCachePath());
    // The added "/x" stands for a file in the settings folder, so absolutePath strips it again and
    // leaves that folder itself.
    EXPECT_EQ(QFileInfo(folder).absolutePath(),
              QFileInfo(OVSettings::configPath(true) + "/x").absolutePath());
    EXPECT_TRUE(folder.startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Once the folder is set, a different base path is ignored. Paths already handed out therefore
    // stay right for the whole process.
    EXPECT_EQ(cFontInfo::makeCacheBasePath(QDir::tempPath() + QStringLiteral("/elsewhere")), folder);

    const cFontInfo info(QStringLiteral("Tahoma"), 12, -1, 2);
    // Both files of a pair share the key's text and differ only in their ending, so a change to
    // the text form orphans atlases already cached.
    EXPECT_EQ(info.pngPath(), folder + "/" + info.text + ".png");
    EXPECT_EQ(info.rectPath(), folder + "/" + info.text + ".rects");
    // This key must stay one that no test in the process generates.
    EXPECT_FALSE(cFontInfo(QStringLiteral("NotCached"), 3).exists());
}

} // namespace

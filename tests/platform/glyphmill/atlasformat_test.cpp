// The single-byte table of the atlases against iconv's Windows-1251, and the text form of a font
// key.
#include "platform/glyphmill/atlasformat.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

TEST(AtlasCodePage, UpperHalfMatchesIconv)
{
    if (!ovtest::haveTool(QStringLiteral("iconv")))
        GTEST_SKIP() << "iconv not installed";
    // 0x98 has no letter in the table; iconv refuses it, so it is left out of the comparison.
    QByteArray bytes;
    for (int b = 0x80; b < 0x100; ++b) {
        if (b != 0x98)
            bytes.append(char(b));
    }
    const ovtest::RunResult r = ovtest::run(QStringLiteral("iconv"),
                                            {QStringLiteral("-f"), QStringLiteral("WINDOWS-1251"),
                                             QStringLiteral("-t"), QStringLiteral("UTF-16LE")},
                                            30000, bytes);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    ASSERT_EQ(r.out.size(), bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char16_t expected = char16_t(uchar(r.out[2 * i]) | (uchar(r.out[2 * i + 1]) << 8));
        EXPECT_EQ(glyphatlas::letterOf(uchar(bytes[i])), expected)
            << "byte 0x" << std::hex << int(uchar(bytes[i]));
    }
    EXPECT_EQ(glyphatlas::letterOf(0x98), u'\xFFFD');
}

TEST(AtlasCodePage, TextBecomesOneBytePerCharacter)
{
    struct Case
    {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("AZ az 09"), QByteArray("AZ az 09")},
        {QStringLiteral("Камера 1"), QByteArray("\xca\xe0\xec\xe5\xf0\xe0 1")},
        {QStringLiteral("Ёё№€"), QByteArray("\xa8\xb8\xb9\x88")},
        // Characters the table lacks, a surrogate pair among them, become one '?' each.
        {QStringLiteral("a\u00e9b\u4e2dc") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("d"),
         QByteArray("a?b?c?d")},
        {QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glyphatlas::atlasBytes(c.text), c.bytes) << c.text.toStdString();
        // Every byte of the table maps back to the character it came from.
        for (const char b : c.bytes) {
            if (b != '?') {
                EXPECT_TRUE(c.text.contains(QChar(glyphatlas::letterOf(uchar(b)))));
            }
        }
    }
}

TEST(AtlasKeyText, ParsesTheFirstFormInsideAPath)
{
    glyphatlas::FontKey key;
    ASSERT_TRUE(glyphatlas::parseKey(u"/cache/Font Cache/Courier_New_9_-1_1_0_ff00ff00.png", &key));
    EXPECT_EQ(key.name, QStringLiteral("Courier_New"));
    EXPECT_EQ(key.size, 9);
    EXPECT_EQ(key.weight, -1);
    EXPECT_EQ(key.border, 1);
    EXPECT_EQ(key.text, 0u);
    EXPECT_EQ(key.borderColour, 0xff00ff00u);
    EXPECT_EQ(glyphatlas::keyText(key), QStringLiteral("Courier_New_9_-1_1_0_ff00ff00"));
    for (const char16_t* bad :
         {u"Tahoma_12_2_ff_ff", u"Tahoma_12_-1_2_FFFF0000_FF000000", u"Tahoma_12_-1_2_1ffffffff_ff000000",
          u"Tahoma_99999999999_-1_2_ff_ff", u""}) {
        EXPECT_FALSE(glyphatlas::parseKey(QStringView(bad), &key)) << QString::fromUtf16(bad).toStdString();
    }
}

} // namespace

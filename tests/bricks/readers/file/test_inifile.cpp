// The reader settings file: its value escaping, the two copies (program folder first, writes to
// the user's), missing files and defaults, and what configparser reads of it.
#include "bricks/readers/file/cachefolder.h"
#include "settings/inifile/iniescape.h"
#include "settings/inifile/inifile.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(IniEscape, EscapesByTheTable)
{
    struct Case
    {
        QByteArray value;
        QByteArray stored;
    };
    // Each pair is checked in both directions. The explicit lengths matter where a literal holds a
    // NUL, which would otherwise end the array early, and "\x05" stands apart from "7" because C++
    // would read "\x057" as a single escape.
    const Case cases[] = {
        {"plain text 100", "plain text 100"},
        {QByteArray("a\tb\nc\rd\\e"), "a\\tb\\nc\\rd\\\\e"},
        {QByteArray("\xE9", 1), "\\xe9"},
        {QByteArray("\x7F~ ", 3), QByteArray("\x7F~ ", 3)},
        // Low bytes always get two digits, so a following digit is not taken into them.
        {QByteArray("\x05"
                    "7",
                    2),
         "\\x057"},
        {QByteArray("\0", 1), "\\x00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iniescape::escape(c.value), c.stored) << c.value.toHex().toStdString();
        EXPECT_EQ(iniescape::unescape(c.stored), c.value) << c.stored.toStdString();
    }
}

TEST(IniEscape, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(iniescape::unescape(iniescape::escape(all)), all);
    // Each byte alone and followed by a hexadecimal digit.
    for (int b = 0; b < 256; ++b) {
        // "a5" begins with a hexadecimal digit, so byte 5 is stored as \x05a5 and has to come back
        // as three bytes; a decoder that read past two digits would swallow the "a".
        const QByteArray v = QByteArray(1, char(b)) + "a5";
        EXPECT_EQ(iniescape::unescape(iniescape::escape(v)), v) << b;
    }
}

TEST(IniEscape, UnescapingOddTexts)
{
    struct Case
    {
        QByteArray stored;
        QByteArray value;
    };
    // These go one way only, since escape() does not produce such texts. In \x4g1 the decoder
    // still wants a second digit after 4, skips g and takes 1, which gives 0x41, "A"; in \x4 the
    // text ends first and nothing comes out.
    const Case cases[] = {
        {"ends in\\", "ends in"}, // a lone backslash at the end is dropped
        {"\\q", "\\q"},           // an unknown escape keeps its backslash
        {"\\x4g1", "A"},          // non-digits inside a hexadecimal escape are dropped
        {"\\x4", ""},             // an unfinished hexadecimal escape is dropped
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iniescape::unescape(c.stored), c.value) << c.stored.toStdString();
}

// Each test gets its own user and program folders.
class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter lives as long as the process, so a later test gets ini2, ini3 and so on and
        // cannot see files left by an earlier one.
        static int n = 0;
        mRoot = ovtest::tempDir() + QStringLiteral("/ini%1").arg(++n);
        QDir().mkpath(mRoot + "/user");
        QDir().mkpath(mRoot + "/program");
        // The folders are static state of CIniFile, so they also apply to objects built out of the
        // test's sight, as in cachefolder::limitBytes(). Set them before the first CIniFile of a
        // test.
        CIniFile::UseFolders(mRoot + "/user", mRoot + "/program");
    }
    void TearDown() override { CIniFile::UseFolders({}, {}); }

    // The user's copy sits one folder deeper than SetUp() creates, while the program's copy lies
    // directly in its folder.
    QString userFile() const { return mRoot + "/user/Ostrovid/settings.ini"; }
    QString programFile() const { return mRoot + "/program/settings.ini"; }
    // Replaces the whole file and creates its folder if needed. A failed ASSERT here leaves only
    // this helper, so the calling test goes on.
    static void write(const QString& path, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // configparser's reading (interpolation off) of one key, or "<missing>".
    static QString pythonValue(const QString& file, const QString& section, const QString& key)
    {
        // optionxform=str keeps the case of keys, which configparser would lower, and without
        // interpolation=None a value such as "50%" would raise an error. A missing file or section
        // also ends in the fallback.
        const QString script =
            QStringLiteral("import configparser,sys\n"
                           "p=configparser.ConfigParser(interpolation=None)\n"
                           "p.optionxform=str\n"
                           "p.read(sys.argv[1],encoding='utf-8')\n"
                           "print(p.get(sys.argv[2],sys.argv[3],fallback='<missing>'),end='')\n");
        const auto r =
            ovtest::run(QStringLiteral("python3"), {QStringLiteral("-c"), script, file, section, key});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QString::fromUtf8(r.out);
    }

    QString mRoot;
};

TEST_F(IniFileTest, AFirstRunCopiesTheProgramFileToTheUser)
{
    write(programFile(), "[grp]\nkey=from program\n");
    CIniFile ini("grp");
    // Checked before any value is read or written, so the constructor alone must have made the
    // copy.
    EXPECT_TRUE(QFile::exists(userFile()));
    EXPECT_EQ(ini.value("grp", "key", "dflt"), "from program");
}

TEST_F(IniFileTest, TheProgramFileWinsAndWritesGoToTheUserFile)
{
    write(userFile(), "[grp]\nkey=user\nonly=user only\n");
    write(programFile(), "[grp]\nkey=program\n");
    {
        CIniFile ini("grp");
        EXPECT_EQ(ini.value("grp", "key", "dflt"), "program");
        // Precedence goes key by key: a key absent from the program file is still found in the
        // user's.
        EXPECT_EQ(ini.value("grp", "only", "dflt"), "user only");
        // Neither file has this key yet, so no program value can hide the written one.
        ini.setValue("grp", "written", "42");
        EXPECT_EQ(ini.value("grp", "written", "dflt"), "42");
    }
    QFile program(programFile());
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_FALSE(program.readAll().contains("written"));
    EXPECT_EQ(pythonValue(userFile(), "grp", "written"), "42");
}

TEST_F(IniFileTest, WithoutEitherFileTheDefaultAppliesAndIsWrittenBack)
{
    {
        CIniFile ini("grp");
        ini.setWriteDefaults(true);
        EXPECT_EQ(ini.getInt("limit", 100), 100);
        // Both objects are alive on the same file, which shows that the switch belongs to one
        // object and not to the file.
        CIniFile plain("grp");
        EXPECT_EQ(plain.value("grp", "other", "x"), "x"); // not written back without the switch
    }
    EXPECT_EQ(pythonValue(userFile(), "grp", "limit"), "100");
    EXPECT_EQ(pythonValue(userFile(), "grp", "other"), "<missing>");
}

TEST_F(IniFileTest, ValuesAreBytesAndNumbersAreBaseTen)
{
    const QByteArray odd = QByteArray("tab\there \\ back \xE9 and \x01", 21);
    {
        CIniFile ini("sect");
        ini.setValue("sect", "odd", odd);
        // An empty section name stands for the section "default", as the Python reading below
        // confirms.
        ini.setValue("", "top", "in default");
        ini.setValue("sect", "word", "twelve");
        ini.setValue("sect", "neg", "-7");
    }
    // A new object, so the values come from what the first one stored and not from its memory.
    CIniFile ini("sect");
    EXPECT_EQ(ini.value("sect", "odd", ""), odd);
    EXPECT_EQ(ini.value("", "top", ""), "in default");
    // The key exists but holds no number, which gives 0; the fallback 5 is for an absent key.
    EXPECT_EQ(ini.getInt("word", 5), 0);
    EXPECT_EQ(ini.getInt("neg", 5), -7);
    EXPECT_EQ(pythonValue(userFile(), "default", "top"), "in default");
}

TEST_F(IniFileTest, PlainValuesReadTheSameInConfigparser)
{
    // None of these needs escaping, which configparser would not undo. The colon in the path is
    // harmless because the "=" after the key comes first and ends the key.
    const QByteArray values[] = {"100", "hello world", "C:/Program Files/x.ini", "50%", "utf8"};
    {
        CIniFile ini("plain");
        int i = 0;
        for (const QByteArray& v : values)
            ini.setValue("plain", "k" + QByteArray::number(i++), v);
    }
    // Counts from 0 again so that k0 to k4 meet the values they were written with.
    int i = 0;
    for (const QByteArray& v : values)
        EXPECT_EQ(pythonValue(userFile(), "plain", QStringLiteral("k%1").arg(i++)), QString::fromLatin1(v));
}

TEST_F(IniFileTest, TheCacheLimitIsWrittenWithItsDefaultOnFirstUse)
{
    EXPECT_EQ(cachefolder::limitBytes(), 100ll * 1048576);
    // The section name is the application name with "index_cache" joined on directly, without a
    // separator.
    const QString group = QCoreApplication::applicationName() + "index_cache";
    EXPECT_EQ(pythonValue(userFile(), group, "ID3_HDR_EVT_total_MB"), "100");
    // The user's file still holds the 100 written by the first call, so a limit of 3 MB, 3145728
    // bytes, can only come from the program file.
    write(programFile(), ("[" + group + "]\nID3_HDR_EVT_total_MB=3\n").toUtf8());
    CIniFile::UseFolders(mRoot + "/user", mRoot + "/program");
    EXPECT_EQ(cachefolder::limitBytes(), 3ll * 1048576);
}

} // namespace

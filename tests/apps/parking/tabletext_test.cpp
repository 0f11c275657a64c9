// The text of the tables and the safe save: quoting and formula marks read back whole, and a
// save never lands on the table being shown, also through a link.
#include "apps/parking/pages/tablesave.h"
#include "apps/parking/pages/tabletext.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Checks the text form of table records in both directions, and the file copy that guards the
// shown table. textField() and passLine() write text, splitRecord() cuts it into fields again, and
// untext() or the FromFields functions restore the values; readRecord() supplies records from a
// stream within a size limit. The copy test works on real files, with a directory link giving one
// file two paths.
TEST(TableText, FieldsAreQuotedAndFormulasNeutralised)
{
    // An apostrophe already standing before a formula sign gets a second one, so "'=x" is not
    // mistaken for a marked "=x" on the way back. "'quoted" has no such sign and stays as it is.
    const struct
    {
        const char* text;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=1+2", "'=1+2"},
        {"+7", "'+7"},
        {"-x", "'-x"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"=a;b", "\"'=a;b\""},
        {"'quoted", "'quoted"},
        {"'=x", "''=x"},
        {"a=b", "a=b"},
    };
    for (const auto& c : cases) {
        const QString written = tabletext::textField(QString::fromUtf8(c.text));
        EXPECT_EQ(written, QString::fromUtf8(c.written)) << c.text;
        // The extra field shows that quoted separators and line breaks do not split: "a;b" in
        // quotes followed by ;next must give two fields, not three.
        const QStringList back = tabletext::splitRecord(written + ";next");
        ASSERT_EQ(back.size(), 2) << c.text;
        EXPECT_EQ(tabletext::untext(back[0]), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST(TableText, PassLineReadsBackAndShortLinesAreSkipped)
{
    Scan pass;
    pass.setTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
    // Number, key and comment are chosen to need a formula mark, a separator in quotes and doubled
    // quotes within one line.
    pass.setNumber(QStringLiteral("-A12"));
    pass.setKind(false);
    pass.setInList(true);
    pass.setComment(QStringLiteral("{2};\"x\""));
    pass.setKey(QStringLiteral("@k"));
    Scan back;
    ASSERT_TRUE(tabletext::passFromFields(tabletext::splitRecord(tabletext::passLine(pass)), back));
    EXPECT_EQ(back, pass);
    // A record without time starts its line with the separator and reads back without time.
    Scan timeless;
    EXPECT_TRUE(tabletext::passLine(timeless).startsWith(';'));
    ASSERT_TRUE(tabletext::passFromFields(tabletext::splitRecord(tabletext::passLine(timeless)), back));
    // back still holds the time of the pass above, so -1 shows that it was overwritten.
    EXPECT_EQ(back.rawTime(), -1);
    EXPECT_FALSE(tabletext::passFromFields({"a", "b", "c", "d", "e", "f"}, back));
    Access a;
    EXPECT_FALSE(tabletext::accessFromFields({"1", "b", "c", "d", "e"}, a));
    // Too few fields refuse the record, but a surplus one is ignored, and so are unreadable dates.
    // An id of 99999 is out of range and becomes 0.
    ASSERT_TRUE(tabletext::accessFromFields({"99999", "A1", "x", "y", "k", "c", "extra"}, a));
    EXPECT_EQ(a.recordNumber(), 0);
}

TEST(TableText, RecordsAreBoundedAndLongOnesSkipped)
{
    // A record over several lines; a line far too long; an open quote that never closes.
    QString text = QStringLiteral("a;\"two\nlines\";c\n");
    text += QString(20000, 'x') + QStringLiteral("\nnext;1\n\"open");
    // The open quote takes in the following lines, about 24000 characters, so the limit has to end
    // the record.
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("\nfiller line");
    QTextStream in(&text);
    QStringList records;
    QString record;
    while (tabletext::readRecord(in, record))
        records << record;
    ASSERT_GE(records.size(), 3);
    EXPECT_EQ(tabletext::splitRecord(records[0]), QStringList({"a", "two\nlines", "c"}));
    // An overlong record comes back empty instead of ending the loop, so "next;1" after it is
    // still read.
    EXPECT_TRUE(records[1].isEmpty());
    EXPECT_EQ(records[2], QStringLiteral("next;1"));
    for (const QString& r : records)
        EXPECT_LE(r.size(), tabletext::kMaxRecordChars);
}

TEST(TableSave, NeverOntoTheShownTable)
{
    static int runs = 0;
    // Process id and run count give a new folder even when the test repeats in one process; a
    // leftover copy.tpp would make the copy fail.
    const QString dir = ovtest::tempDir() + "/tablesave-" +
                        QString::number(QCoreApplication::applicationPid()) + "-" + QString::number(++runs);
    QDir().mkpath(dir + "/real");
    QFile table(dir + "/real/live.tpp");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(QByteArray(116, 'a'));
    table.close();
    ASSERT_TRUE(QFile::link(dir + "/real", dir + "/alias"));
    EXPECT_TRUE(tablesave::sameFile(dir + "/real/live.tpp", dir + "/alias/live.tpp"));
    // new.tpp does not exist, so the comparison cannot rest on the canonical path of the file
    // itself, which Qt leaves empty for a missing file.
    EXPECT_TRUE(tablesave::sameFile(dir + "/real/new.tpp", dir + "/alias/../real/new.tpp"));
    // copyFile() returns an error text, empty on success.
    EXPECT_EQ(tablesave::copyFile(dir + "/real/live.tpp", dir + "/alias/live.tpp"),
              tablesave::ontoItselfError());
    EXPECT_EQ(QFileInfo(dir + "/real/live.tpp").size(), 116);
    // A copy completes through a temporary file, and an existing target is kept.
    EXPECT_TRUE(tablesave::copyFile(dir + "/real/live.tpp", dir + "/copy.tpp").isEmpty());
    EXPECT_EQ(QFileInfo(dir + "/copy.tpp").size(), 116);
    EXPECT_FALSE(tablesave::copyFile(dir + "/real/live.tpp", dir + "/copy.tpp").isEmpty());
    // Only copy.tpp may remain here; a temporary file left behind would raise the count.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
}

} // namespace

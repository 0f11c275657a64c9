// Records against Python's struct, the plate rules, the file-name rules and the line splitter.
#include "tests/apps/parking/pystruct.h"

#include "apps/parking/link/datagramfilter.h"
#include "apps/parking/records/access.h"
#include "apps/parking/records/colourtag.h"
#include "apps/parking/records/onlinerecord.h"
#include "apps/parking/records/parkingfiles.h"
#include "apps/parking/records/platerules.h"
#include "apps/parking/records/scan.h"
#include "apps/parking/records/textlines.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

namespace {

// Fixed to UTC, so that the expected epoch seconds do not depend on the time zone of the machine.
QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

class PlateRules : public ::testing::Test
{
protected:
    // The letter table outlives a test, so it is set back here; otherwise a table set by one test
    // would change the results of the next.
    void TearDown() override { platerules::initPlateRules(); }
};

} // namespace

TEST(ParkingRecords, ScanBytesMatchPythonStruct)
{
    if (!havePython())
        GTEST_SKIP() << "python3 missing";
    Scan s;
    s.setTime(utc(2013, 3, 3, 14, 5, 9));
    // The blanks around the number are dropped before it is stored: the expected bytes hold the
    // eight characters alone.
    s.setNumber(QStringLiteral("  A123BC77  "));
    // A false kind is stored as 2, not 0: the three expected bytes after the number are 2, 1, 0. A
    // new record has 0 there.
    s.setKind(false);
    s.setInList(true);
    s.setGranted(false);
    s.setComment(QStringLiteral("{3}Visitor"));
    s.setKey(QStringLiteral("KEY-0001"));
    // "<" means little-endian without implied padding, so the gap after the number is spelled out
    // as 3x. The record takes 4+10+3+3+64+32 = 116 bytes.
    EXPECT_EQ(s.toBytes(),
              pythonPack(QStringLiteral("<i10s3xBBB64s32s"),
                         QStringLiteral("1362319509, b'A123BC77', 2, 1, 0, b'{3}Visitor', b'KEY-0001'")));
    // A new record, and texts longer than their fields: width - 1 bytes and a zero.
    EXPECT_EQ(Scan().toBytes(),
              pythonPack(QStringLiteral("<i10s3xBBB64s32s"), QStringLiteral("-1, b'', 0, 0, 0, b'', b''")));
    // Twelve letters go into a ten-byte field, so nine are kept and the last byte stays zero. The
    // getter returns the shortened text too.
    s.setNumber(QStringLiteral("ABCDEFGHIJKL"));
    s.setComment(QString(100, QLatin1Char('c')));
    s.setKey(QString(40, QLatin1Char('k')));
    EXPECT_EQ(s.number(), QStringLiteral("ABCDEFGHI"));
    EXPECT_EQ(s.toBytes(), pythonPack(QStringLiteral("<i10s3xBBB64s32s"),
                                      QStringLiteral("1362319509, b'ABCDEFGHI', 2, 1, 0, b'c'*63, b'k'*31")));
}

TEST(ParkingRecords, AccessBytesMatchPythonStruct)
{
    if (!havePython())
        GTEST_SKIP() << "python3 missing";
    EXPECT_EQ(Access().toBytes(), pythonPack(QStringLiteral("<h10sii32s64s"),
                                             QStringLiteral("-1, b'', 0, 2147483647, b'', b''")));
    Access a;
    a.setRecordNumber(999);
    // The number is packed as given, with its lower-case letters and question mark; storing it
    // does not transliterate.
    a.setNumber(QStringLiteral("a1?3bc77"));
    a.setFrom(utc(2020, 1, 1, 0, 0, 0));
    // An invalid time is stored as -1. Read back unsigned that is 4294967295 seconds, which falls
    // in 2106, so a record without an end date reads as one with a very late end.
    a.setTill(QDateTime());
    a.setKey(QStringLiteral("card"));
    a.setComment(QStringLiteral("{1}Staff"));
    EXPECT_EQ(a.toBytes(),
              pythonPack(QStringLiteral("<h10sii32s64s"),
                         QStringLiteral("999, b'a1?3bc77', 1577836800, -1, b'card', b'{1}Staff'")));
    // A stored -1 reads as an unsigned count.
    EXPECT_EQ(a.till(), utc(2106, 2, 7, 6, 28, 15));
    // The defaults span the non-negative signed 32-bit seconds, from 0 to 2147483647, so the new
    // record's end lies in 2038 and not in 2106.
    EXPECT_EQ(Access().from(), utc(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(Access().till(), utc(2038, 1, 19, 3, 14, 7));
}

TEST(ParkingRecords, OnLineRecordBytesMatchPythonStruct)
{
    if (!havePython())
        GTEST_SKIP() << "python3 missing";
    // The fields add up to 4+4+10+6+64+4+1+1+64+32+2 = 192 bytes, where 6x and 2x are explicit
    // padding that the record's layout must contain as well.
    const QByteArray reference = pythonPack(
        QStringLiteral("<ii10s6x64siBB64s32s2x"),
        QStringLiteral("7, 1, b'X777XX99', b'/mnt/usb/jpegdata/p.jpeg', 1362319509, 1, 0, b'{2}c', b'k'"));
    // An empty reference from a failed Python run stops the test here, before anything is read
    // from it.
    ASSERT_EQ(reference.size(), OnLineRecord::kSize);
    const auto r = OnLineRecord::fromBytes(reference);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind(), 1);
    EXPECT_EQ(r->number(), QStringLiteral("X777XX99"));
    EXPECT_EQ(r->photoPath(), QStringLiteral("/mnt/usb/jpegdata/p.jpeg"));
    EXPECT_EQ(r->time(), utc(2013, 3, 3, 14, 5, 9));
    EXPECT_TRUE(r->inList());
    EXPECT_FALSE(r->granted());
    EXPECT_EQ(r->comment(), QStringLiteral("{2}c"));
    EXPECT_EQ(r->key(), QStringLiteral("k"));

    // Into a pass: the kind's low byte, the flags and texts.
    const Scan s(*r);
    // The leading 7 and the photo path have no field in a Scan and are lost; the four-byte kind 1
    // shrinks to a single byte.
    EXPECT_EQ(s.toBytes(), pythonPack(QStringLiteral("<i10s3xBBB64s32s"),
                                      QStringLiteral("1362319509, b'X777XX99', 1, 1, 0, b'{2}c', b'k'")));
    // Only exactly one record is a record.
    EXPECT_FALSE(OnLineRecord::fromBytes(reference.left(191)).has_value());
    // One byte too many is refused like one too few, so a longer buffer is not read as a record
    // with a tail.
    EXPECT_FALSE(OnLineRecord::fromBytes(reference + 'x').has_value());
    EXPECT_FALSE(OnLineRecord().isValid());
}

TEST(ParkingRecords, PhotoFileNames)
{
    struct Case
    {
        QDateTime time;
        const char* number;
        const char* expected;
    };
    const Case cases[] = {
        {utc(2013, 3, 3, 14, 5, 9), "A123BC77", "2013-03-03_14-05-09_A123BC77.jpeg"},
        {QDateTime(), "A123BC77", "_A123BC77.jpeg"},
        {utc(2013, 3, 3, 14, 5, 9), "A1?3BC*7", "2013-03-03_14-05-09_A1-3BC-7.jpeg"},
        // A number from the recorder never leads out of the photo folder.
        {utc(2013, 3, 3, 14, 5, 9), "../../x", "2013-03-03_14-05-09_..-..-x.jpeg"},
        {utc(2013, 3, 3, 14, 5, 9), "a\\b", "2013-03-03_14-05-09_a-b.jpeg"},
    };
    for (const Case& c : cases) {
        const QString name = parkingfiles::photoFileName(c.time, QString::fromLatin1(c.number));
        EXPECT_EQ(name, QString::fromLatin1(c.expected)) << c.number;
        // Ties the two functions together: a name that photoFileName builds must also pass the
        // check for file names.
        EXPECT_TRUE(parkingfiles::isSafeFileName(name)) << c.number;
    }
    Scan s;
    s.setTime(utc(2013, 3, 3, 14, 5, 9));
    s.setNumber(QStringLiteral("a123bc77"));
    // Building a name does not change the case of letters, as "a\b" giving "a-b" shows above, so
    // the number is put into upper case first.
    s.transliterateNumber();
    EXPECT_EQ(s.photoFileName(), QStringLiteral("2013-03-03_14-05-09_A123BC77.jpeg"));
    // A name is refused if it is the parent folder, holds a separator or is empty.
    EXPECT_FALSE(parkingfiles::isSafeFileName(QStringLiteral("..")));
    EXPECT_FALSE(parkingfiles::isSafeFileName(QStringLiteral("a/b")));
    EXPECT_FALSE(parkingfiles::isSafeFileName(QString()));
}

TEST(ParkingRecords, TableFileNames)
{
    EXPECT_EQ(parkingfiles::photoFolderName(QString()), QStringLiteral("jpegdata"));
    EXPECT_EQ(parkingfiles::photoFolderName(QStringLiteral("x")), QStringLiteral("x.jpegdata"));
    // The suffix is added only when missing, and the comparison is case-sensitive, so "a.CSV" gets
    // a second one.
    EXPECT_EQ(parkingfiles::withSuffix(QStringLiteral("a.csv"), QStringLiteral(".csv")),
              QStringLiteral("a.csv"));
    EXPECT_EQ(parkingfiles::withSuffix(QStringLiteral("a.CSV"), QStringLiteral(".csv")),
              QStringLiteral("a.CSV.csv"));
    // The middle part of the name is lost: x.y.tpp leads to x.tpp.index. Tables in one folder that
    // differ only in that part would share an index file.
    EXPECT_EQ(parkingfiles::indexFileName(QStringLiteral("/d/x.y.tpp")), QStringLiteral("/d/x.tpp.index"));
    EXPECT_EQ(parkingfiles::indexFileName(QStringLiteral("/d/passbase.tpp")),
              QStringLiteral("/d/passbase.tpp.index"));
}

TEST_F(PlateRules, Transliteration)
{
    EXPECT_EQ(platerules::transliterate(QStringLiteral("a123bc77")), QStringLiteral("A123BC77"));
    // Two Cyrillic look-alikes become Latin letters; everything else is only upper-cased.
    platerules::setLetterTable(QStringLiteral("АВ"), QStringLiteral("AB"));
    // The table holds capitals only, yet the small Cyrillic letters are replaced, so upper-casing
    // has to come before the lookup.
    EXPECT_EQ(platerules::transliterate(QStringLiteral("а123вc77")), QStringLiteral("A123BC77"));
    // This Cyrillic letter is not in the table, so it is raised to its capital and stays Cyrillic.
    EXPECT_EQ(platerules::transliterate(QStringLiteral("е1")), QStringLiteral("Е1"));
    // A by-letters text shorter than the replace letters leaves the rest alone.
    platerules::setLetterTable(QStringLiteral("АВ"), QStringLiteral("A"));
    // Letters pair up by position. The second one has no partner in the shorter text, so it is
    // upper-cased but not replaced.
    EXPECT_EQ(platerules::transliterate(QStringLiteral("ав")), QStringLiteral("AВ"));
    // Without letters to replace, the whole step is switched off, upper-casing included: "ab"
    // comes back unchanged.
    platerules::setLetterTable(QString(), QStringLiteral("A"));
    EXPECT_EQ(platerules::transliterate(QStringLiteral("ab")), QStringLiteral("ab"));
}

// Every pattern the rules give, checked once in the PCRE form it is used in.
TEST_F(PlateRules, PatternTable)
{
    struct Case
    {
        QRegularExpression rx;
        const char* text;
        bool whole; // the whole text matches (as a validator accepts it)
    };
    // Anchoring makes the pattern cover the whole text, where a plain match could succeed on a
    // part of it. The options must be carried over, or lower-case input such as "a123bc77" could
    // be judged differently.
    auto whole = [](const QRegularExpression& rx, const QString& t) {
        return QRegularExpression(QRegularExpression::anchoredPattern(rx.pattern()), rx.patternOptions())
            .match(t)
            .hasMatch();
    };
    // The full form wants three digits in the middle and two or three at the end, so "a12bc77" and
    // "a123bc7" fail. The second form also takes ? for a character but not *, which the wild form
    // takes; "abcd" shows that letters alone do not make a wild pattern. The partial form accepts
    // "123" but not "12".
    const Case cases[] = {
        {platerules::rxFull(), "a123bc77", true}, {platerules::rxFull(), "A123BC777", true},
        {platerules::rxFull(), "a12bc77", false}, {platerules::rxFull(), "a123bc7", false},
        {platerules::rxQ(), "?1?3b?77", true},    {platerules::rxQ(), "a123bc77", true},
        {platerules::rxQ(), "*123bc77", false},   {platerules::rxWild(), "*123bc77", true},
        {platerules::rxWild(), "a*b", true},      {platerules::rxWild(), "abcd", false},
        {platerules::rxPart(), "123", true},      {platerules::rxPart(), "12", false},
        {platerules::rxPart(), "x123yz99", true},
    };
    for (const Case& c : cases) {
        // An invalid expression matches nothing, so without this check the rows that expect false
        // would pass for the wrong reason.
        ASSERT_TRUE(c.rx.isValid()) << c.rx.pattern().toStdString();
        EXPECT_EQ(whole(c.rx, QString::fromUtf8(c.text)), c.whole)
            << c.rx.pattern().toStdString() << " " << c.text;
    }
    // The open lower bound of the former pattern language.
    EXPECT_EQ(platerules::toPcre(QStringLiteral("a{,2}b{3,3}")), QStringLiteral("a{0,2}b{3,3}"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^a{,2}$")).match(QStringLiteral("a{,2}")).hasMatch())
        << "PCRE reads {,n} literally; the rules must not";
    // The colour-tag patterns.
    EXPECT_EQ(colourtag::stripTag(QStringLiteral("{3}Visitor")), QStringLiteral("Visitor"));
    // A tag is removed only at the start: a comment made of nothing else becomes empty, and one
    // with the tag at its end stays whole.
    EXPECT_EQ(colourtag::stripTag(QStringLiteral("{0}")), QString());
    EXPECT_EQ(colourtag::stripTag(QStringLiteral("Visitor {3}")), QStringLiteral("Visitor {3}"));
}

TEST_F(PlateRules, FilterPatterns)
{
    struct Case
    {
        const char* text;
        int mode;
        const char* pattern;
        const char* matches; // a shown number the filter lets through
        const char* rejects; // one it holds back
    };
    // Mode 0 uses the text as typed. Mode 1 keeps the letters, lets three digits or # stand
    // between them and ignores the rest, so "a123bc77" and "abc" give one pattern; a leading *
    // becomes \D. Mode 2 looks for a run of digits in the middle, cut to three: "x12345" searches
    // for 123. "12" finds A912BC77 with 9 as filler, but not A1#2BC77, where the run is broken.
    // The unknown mode 7 gives a pattern that lets everything through.
    const Case cases[] = {
        {"a123bc77", 0, "a123bc77", "A123BC77", "A124BC77"},
        {"a123bc77", 1, "a[#\\d]{3}bc", "A9#9BC55", "B123BC77"},
        {"abc", 1, "a[#\\d]{3}bc", "A000BC1", "A000BD1"},
        {"*bc", 1, "\\D[#\\d]{3}bc", "X555BC77", "X555XC77"},
        {"a", 1, "a", "A123BC77", "B123BC77"},
        {"", 1, "", "ANYTHING", nullptr},
        {"12", 2, "\\D[#\\d]{0,2}12[#\\d]{0,2}\\D{2,2}[#\\d]{2,3}", "A912BC77", "A999BC77"},
        {"x12345", 2, "\\D[#\\d]{0,2}123[#\\d]{0,2}\\D{2,2}[#\\d]{2,3}", "A123BC77", "A124BC77"},
        {"12", 2, "\\D[#\\d]{0,2}12[#\\d]{0,2}\\D{2,2}[#\\d]{2,3}", "A12#BC77", "A1#2BC77"},
        {"abc", 7, "", "ANY", nullptr},
    };
    for (const Case& c : cases) {
        // These patterns are matched unanchored, unlike in PatternTable: "a" alone lets A123BC77
        // through.
        const QRegularExpression rx = platerules::filterRegExp(QString::fromLatin1(c.text), c.mode);
        EXPECT_TRUE(rx.isValid()) << c.text;
        EXPECT_EQ(rx.pattern(), QString::fromLatin1(c.pattern)) << c.text << " mode " << c.mode;
        EXPECT_TRUE(rx.match(QString::fromLatin1(c.matches)).hasMatch()) << c.text << " / " << c.matches;
        // Rows whose pattern matches everything have null here. fromLatin1 would turn that into an
        // empty text, which such a pattern also matches, so the check has to be skipped.
        if (c.rejects)
            EXPECT_FALSE(rx.match(QString::fromLatin1(c.rejects)).hasMatch()) << c.text << " / " << c.rejects;
        // Typed text is often lower-case while the shown numbers are in capitals, so the filter
        // depends on this option.
        EXPECT_TRUE(rx.patternOptions() & QRegularExpression::CaseInsensitiveOption);
    }
}

TEST(ParkingRecords, LineSplitter)
{
    struct Case
    {
        QString line;
        QStringList fields;
    };
    // Quotes protect a semicolon, and a doubled quote inside them stands for one. An empty line
    // still gives one empty field, and a closing semicolon adds another, so ";;" makes three. A
    // line break ends the record: the z after it is dropped.
    const Case cases[] = {
        {QStringLiteral("a;\"b;c\";\"d\"\"e\""), {"a", "b;c", "d\"e"}},
        {QString(), {""}},
        {QStringLiteral("a;"), {"a", ""}},
        {QStringLiteral(";;"), {"", "", ""}},
        {QStringLiteral("x;y\r\nz"), {"x", "y"}},
        {QStringLiteral("\"\"\"\""), {"\""}},
        {QStringLiteral("01.02.2013 10:00:00;A123BC77;1;0;1;{2}c;k"),
         {"01.02.2013 10:00:00", "A123BC77", "1", "0", "1", "{2}c", "k"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textlines::splitLine(c.line), c.fields) << c.line.toStdString();
}

TEST(ParkingRecords, TextFieldsKeepWholeCharacters)
{
    Scan s;
    // Nine bytes fit; a two-byte character at the edge is dropped whole.
    s.setNumber(QStringLiteral("ABCDEFGHЖ"));
    // Eight letters and a two-byte character need ten bytes, one more than fits; cutting at nine
    // would leave half a character.
    EXPECT_EQ(s.number(), QStringLiteral("ABCDEFGH"));
    // Seven letters and the two-byte character make exactly nine bytes, so nothing is dropped.
    s.setNumber(QStringLiteral("ABCDEFGЖ"));
    EXPECT_EQ(s.number(), QStringLiteral("ABCDEFGЖ"));
}

TEST(ParkingRecords, ColourTags)
{
    struct Case
    {
        const char* comment;
        QColor colour;
        const char* shown;
    };
    // Finding a colour and removing the tag are separate rules. A bare "4" has a colour but no
    // braces to remove, while "{7}" is removed without having a colour. Twenty digits are too many
    // for an integer and give no colour, yet the tag still goes. A minus sign is not part of a
    // tag, so "{-1}x" stays whole.
    const Case cases[] = {
        {"{3}Visitor", QColor(Qt::darkBlue), "Visitor"},
        {"{7}Visitor", QColor(), "Visitor"},
        {"{0}", QColor(), ""},
        {"4", QColor(Qt::darkCyan), "4"},
        {"Visitor", QColor(), "Visitor"},
        {"{99999999999999999999}x", QColor(), "x"},
        {"{-1}x", QColor(), "{-1}x"},
    };
    for (const Case& c : cases) {
        const QString comment = QString::fromLatin1(c.comment);
        EXPECT_EQ(colourtag::colourFor(colourtag::tagNumber(comment)), c.colour) << c.comment;
        EXPECT_EQ(colourtag::stripTag(comment), QString::fromLatin1(c.shown)) << c.comment;
    }
}

TEST(ParkingRecords, OwnFilesOfTheTemporaryFolders)
{
    struct Case
    {
        const char* name;
        bool own;
    };
    // Table and index files are recognised by their endings, even with a leading dot. A picture
    // needs more than its suffix: video0.jpeg and _A123BC77.jpeg count as own, holiday.jpeg does
    // not.
    const Case cases[] = {
        {"tmponline.tpp", true},
        {"tmponline.tpp.index", true},
        {"tmpaccessbase.tpa", true},
        {"2013-03-03_14-05-09_A123BC77.jpeg", true},
        {"_A123BC77.jpeg", true},
        {"video0.jpeg", true},
        {"holiday.jpeg", false},
        {"notes.txt", false},
        {"report.csv", false},
        {".hidden.tpp", true},
        {"..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parkingfiles::isOwnFile(QString::fromLatin1(c.name)), c.own) << c.name;
}

TEST(ParkingRecords, DatagramsOnlyWholeAndFromKnownRecorders)
{
    OnLineRecord r;
    r.setNumber(QStringLiteral("A123BC77"));
    r.setTime(utc(2013, 3, 3, 14, 5, 9));
    const QByteArray whole = r.toBytes();
    const QStringList recorders = {QStringLiteral("127.0.0.2"), QStringLiteral(" 127.0.0.3 ")};
    struct Case
    {
        QByteArray datagram;
        const char* sender;
        bool accepted;
    };
    // Size and sender must both fit: 191 or 193 bytes from a listed recorder are refused, and so
    // is a whole record from 127.0.0.4. The ::ffff: form is an IPv4 address written as IPv6, and
    // it has to count as the same recorder.
    const Case cases[] = {
        {whole, "127.0.0.2", true},
        {whole, "127.0.0.3", true},
        {whole, "::ffff:127.0.0.3", true},
        {whole, "127.0.0.4", false},
        {whole.left(191), "127.0.0.2", false},
        {whole + 'x', "127.0.0.2", false},
        {QByteArray(), "127.0.0.2", false},
    };
    for (const Case& c : cases) {
        const auto got = acceptDatagram(c.datagram, QHostAddress(QString::fromLatin1(c.sender)), recorders);
        EXPECT_EQ(got.has_value(), c.accepted) << c.sender << " " << c.datagram.size();
        // Refused rows hold no value, so the record may be read only behind this test.
        if (got)
            EXPECT_EQ(got->number(), QStringLiteral("A123BC77"));
    }
    // An empty list accepts nobody; it does not mean that filtering is off.
    EXPECT_FALSE(acceptDatagram(whole, QHostAddress(QStringLiteral("127.0.0.2")), {}).has_value());
}

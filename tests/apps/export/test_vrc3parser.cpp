// The export tools' archive parser: units found, skipped and joined as the tools expect, however
// the bytes arrive.
#include "apps/export/common/vrc3parser.h"
#include "tests/apps/export/archivebytes.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

using vrcexport::cDataSplitter;
using vrcexport::cVrc3Parser;
using vrcexport::DATA_T;
using vrcexport::HDR_STREAM_T;
using vrcexport::HDR_T;
using vrcexport::IDX_T;
using vrcexport::kHeaderTexts;

// The three streams used by the header cases, on channels 0, 128 and 16. The expected lines print
// the stream type as a number: 1 for this video stream, 4 for the text stream and 2 for the sound
// stream.
const vrc3::TVrc3Descriptor kVideo{0, vrc3::kStreamVideo, "h264", "Cam 1", "opt"};
const vrc3::TVrc3Descriptor kText{128, vrc3::kStreamText, "", "Text", ""};
const vrc3::TVrc3Descriptor kSound{16, vrc3::kStreamSound, "ima", "Mic", ""};

// Every unit the parser hands on, as one line each, in order.
class cEventLog : public QObject
{
public:
    // Connects to the three unit signals with this log as the context object, so the connections
    // end with the log. Declare the log after its parser, as the tests do, so that it is destroyed
    // first. Both live in one thread, so the slots run inside parser.append() and the lines are
    // complete when append() returns.
    explicit cEventLog(cVrc3Parser& parser)
    {
        connect(&parser, &cVrc3Parser::onHDR, this, [this](const HDR_T& h) {
            QStringList streams;
            // Each stream becomes channel/type/name, in table order. The name is filled in last,
            // so a percent sign in it can't be taken for a place marker.
            for (const HDR_STREAM_T& s : h.streams)
                streams
                    << QStringLiteral("%1/%2/%3").arg(s.channel).arg(s.type).arg(QString::fromLatin1(s.name));
            // value(2) gives an empty array when there are fewer than three texts, so a header
            // without texts ends in "t2=".
            lines << QStringLiteral("HDR %1 [%2] t2=%3")
                         .arg(QString::fromLatin1(h.device), streams.join(','),
                              QString::fromLatin1(h.texts.value(2)));
            headers.append(h);
        });
        connect(&parser, &cVrc3Parser::onIDX, this, [this](const IDX_T& i) {
            // An index block without data leaves a space at the end of its line, which is why the
            // expected lines read "IDX 1 " and not "IDX 1".
            lines << QStringLiteral("IDX %1 %2").arg(i.time).arg(QString::fromLatin1(i.data.toHex()));
        });
        connect(&parser, &cVrc3Parser::onDATA, this, [this](const DATA_T& d) {
            // The flags print as two hex digits behind a letter f, so "fc5" is flag byte c5. The
            // other numbers are decimal. The payload goes in last, so that a percent sign in it is
            // left as it is.
            lines << QStringLiteral("DATA ch%1 f%2 t%3 ft%4 x%5 type%6 %7")
                         .arg(d.channel)
                         .arg(d.flags, 2, 16, QLatin1Char('0'))
                         .arg(d.timeOffset)
                         .arg(d.frameType)
                         .arg(d.frameExtra)
                         .arg(d.streamType)
                         .arg(QString::fromLatin1(d.payload));
            // The whole unit is kept too, for tests that check fields the text line leaves out,
            // such as size.
            data.append(d);
        });
    }
    QStringList lines;
    QList<HDR_T> headers;
    QList<DATA_T> data;
};

// Gives the parser the whole stream in a single append. The cut tests use this result as their
// reference.
QStringList parseWhole(const QByteArray& bytes)
{
    cVrc3Parser parser;
    cEventLog log(parser);
    parser.append(bytes);
    return log.lines;
}

// One archive and the units it must yield. The expected lines are in the form cEventLog writes,
// after withNulsShown() has replaced the NULs.
struct TCase
{
    const char* name;
    QByteArray bytes;
    QStringList expected;
};

// The archives are built anew on each call and shared by the whole-stream test and the cut test,
// so a case added here is also tried at every cut position.
QList<TCase> cases()
{
    // Twelve bytes: "ab", two four-byte groups taken from the sync patterns, then "cd". The record
    // that follows in the same archive proves that the parser goes on after the payload's full
    // length and doesn't restart inside it.
    QByteArray payloadWithSync("ab");
    payloadWithSync += QByteArray::fromHex("b5b505b5") + QByteArray::fromHex("05b5b5b5") + "cd";
    // In the offset case both frames are written with 3500. Frame type 2 comes out as 500, which
    // is 3500 less the 3000 of a chunk, while type 4 keeps 3500. In the joining case sound is
    // expected before video because a unit is handed on when its last piece arrives, not when its
    // first one does.
    return {
        {"garbage and index blocks before the first header are skipped",
         cArchiveBytes()
             .raw("junk")
             .index(5)
             .raw("x")
             .header("dev", {kText})
             .index(7, "\x01\x02")
             .record(128, 3, "hello")
             .bytes(),
         {"HDR dev\\0 [128/4/Text\\0] t2=", "IDX 7 0102", "DATA ch128 fc5 t0 ft0 x0 type4 hello"}},
        {"data between a header and the first index block is skipped",
         cArchiveBytes().header("d", {kText}).record(128, 3, "lost").index(1).record(128, 3, "kept").bytes(),
         {"HDR d\\0 [128/4/Text\\0] t2=", "IDX 1 ", "DATA ch128 fc5 t0 ft0 x0 type4 kept"}},
        {"a channel the header does not list skips to the next index block",
         cArchiveBytes()
             .header("d", {kText})
             .index(1)
             .record(128, 3, "one")
             .record(99, 3, "unknown")
             .record(128, 3, "skipped")
             .index(2)
             .record(128, 3, "two")
             .bytes(),
         {"HDR d\\0 [128/4/Text\\0] t2=", "IDX 1 ", "DATA ch128 fc5 t0 ft0 x0 type4 one", "IDX 2 ",
          "DATA ch128 fc5 t0 ft0 x0 type4 two"}},
        {"key and predicted frames keep their offset within the chunk; other frame types keep it whole",
         cArchiveBytes()
             .header("d", {kVideo})
             .index(1)
             .record(0, 3, "a", true, 3500, 2)
             .record(0, 3, "b", true, 3500, 4)
             .bytes(),
         {"HDR d\\0 [0/1/Cam 1\\0] t2=", "IDX 1 ", "DATA ch0 fc5 t500 ft2 x119 type1 a",
          "DATA ch0 fc5 t3500 ft4 x119 type1 b"}},
        {"pieces are joined per channel with the first piece's time fields",
         cArchiveBytes()
             .header("d", {kVideo, kSound})
             .index(1)
             .record(0, 2, "v1", true, 1200, 1)
             .record(16, 2, "s1")
             .record(0, 0, "v2")
             .record(16, 1, "s2")
             .record(0, 1, "v3")
             .bytes(),
         {"HDR d\\0 [0/1/Cam 1\\0,16/2/Mic\\0] t2=", "IDX 1 ", "DATA ch16 fc5 t0 ft0 x0 type2 s1s2",
          "DATA ch0 fc5 t1200 ft1 x119 type1 v1v2v3"}},
        {"middle and last pieces without a first piece are dropped; an index block drops a pending first",
         cArchiveBytes()
             .header("d", {kText})
             .index(1)
             .record(128, 0, "mid")
             .record(128, 1, "last")
             .record(128, 2, "first")
             .index(2)
             .record(128, 1, "end")
             .record(128, 3, "whole")
             .bytes(),
         {"HDR d\\0 [128/4/Text\\0] t2=", "IDX 1 ", "IDX 2 ", "DATA ch128 fc5 t0 ft0 x0 type4 whole"}},
        {"the first of two entries for a channel decides its type",
         cArchiveBytes()
             .header("d", {kText, {128, vrc3::kStreamVideo, "h264", "Second", ""}})
             .index(1)
             .record(128, 3, "txt")
             .bytes(),
         {"HDR d\\0 [128/4/Text\\0,128/1/Second\\0] t2=", "IDX 1 ", "DATA ch128 fc5 t0 ft0 x0 type4 txt"}},
        {"sync words inside a payload are payload",
         cArchiveBytes()
             .header("d", {kText})
             .index(1)
             .record(128, 3, payloadWithSync)
             .record(128, 3, "next")
             .bytes(),
         {"HDR d\\0 [128/4/Text\\0] t2=", "IDX 1 ",
          "DATA ch128 fc5 t0 ft0 x0 type4 " + QString::fromLatin1(payloadWithSync),
          "DATA ch128 fc5 t0 ft0 x0 type4 next"}},
        {"a later header replaces the stream table",
         cArchiveBytes()
             .header("a", {kText})
             .index(1)
             .header("b", {kSound})
             .index(2)
             .record(16, 3, "snd")
             .bytes(),
         {"HDR a\\0 [128/4/Text\\0] t2=", "IDX 1 ", "HDR b\\0 [16/2/Mic\\0] t2=", "IDX 2 ",
          "DATA ch16 fc5 t0 ft0 x0 type2 snd"}},
    };
}

// The parser leaves the closing NUL on header strings. A QString made from a C literal stops at
// the first NUL, so the expected lines can't hold a real one and spell it as a backslash and a
// zero instead. The list is taken by value, so the caller's lines stay as they were.
QStringList withNulsShown(QStringList lines)
{
    for (QString& l : lines)
        l.replace(QChar(0), QStringLiteral("\\0"));
    return lines;
}

TEST(ExportParser, UnitsAreFoundSkippedAndJoined)
{
    // The case name goes into the failure message, since all cases share this one expectation.
    for (const TCase& c : cases())
        EXPECT_EQ(withNulsShown(parseWhole(c.bytes)), c.expected) << c.name;
}

// However the bytes are cut, every unit comes out once and exactly as from the whole stream.
TEST(ExportParser, AnyCutGivesTheSameUnits)
{
    // Both sides of the comparison come from the parser, so the raw lines are compared, NULs
    // included. What the lines should be is checked by the test above; this one checks that they
    // don't depend on the cut.
    for (const TCase& c : cases()) {
        const QStringList whole = parseWhole(c.bytes);
        // The cut runs from 1 to size - 1, so neither part is empty. Each position gets a fresh
        // parser, as pending pieces or a stream table left from the last round would change the
        // result.
        for (qsizetype cut = 1; cut < c.bytes.size(); ++cut) {
            cVrc3Parser parser;
            cEventLog log(parser);
            parser.append(c.bytes.left(cut));
            parser.append(c.bytes.mid(cut));
            // A fatal check, because one wrong cut usually brings many more and would flood the
            // output.
            ASSERT_EQ(log.lines, whole) << c.name << " cut at " << cut;
        }
        // The hardest split: each field longer than one byte arrives in parts, so the parser has
        // to stop and resume inside every sync word, size and string.
        cVrc3Parser parser;
        cEventLog log(parser);
        for (char b : c.bytes)
            parser.append(QByteArray(1, b));
        EXPECT_EQ(log.lines, whole) << c.name << " byte by byte";
    }
}

// Builds a header from a sync word, two 16-bit sizes and the bytes given, so the fixed part is 8
// bytes long. The sizes are written as passed and not compared with the rest, which lets the tests
// state sizes that don't fit the content.
QByteArray rawHeader(uint16_t headerSize, uint16_t textSize, const QByteArray& rest)
{
    QByteArray out;
    cByteWriter w(out);
    w.u32(vrc3::kSyncHeaderVrc3);
    w.u16(headerSize);
    w.u16(textSize);
    w.bytes(rest);
    return out;
}

TEST(ExportParser, HeaderTextItemsAndCutEntries)
{
    // Device "D", one entry, then an entry that runs past the header size; texts: item 0 and 9
    // take one byte each, item 2 twice (the later wins), item 8.
    const QByteArray table = QByteArray("D\0", 2) + QByteArray("\x80\x04"
                                                               "c\0n\0o\0",
                                                               8);
    // The table is 10 bytes, 2 for the device and 8 for the first entry, so the size is 8 + 10 + 4
    // = 22. That boundary falls right after "ab", before the NUL that would close the string. The
    // literals are split after some hex escapes because a following letter such as c, a or e would
    // be read as one more hex digit.
    const uint16_t headerSize = uint16_t(8 + table.size() + 4); // ends inside the second entry
    const QByteArray texts = QByteArray("\x00\x09\x02"
                                        "old\0\x02"
                                        "zone\0\x08"
                                        "eight\0",
                                        20);
    // The cut entry's strings are read on beyond the header size, where the texts stand.
    const QByteArray bytes = rawHeader(headerSize, uint16_t(texts.size()),
                                       table +
                                           QByteArray("\x10\x01"
                                                      "ab",
                                                      4) +
                                           texts);

    cVrc3Parser parser;
    cEventLog log(parser);
    parser.append(bytes + cArchiveBytes().index(4).bytes());
    // Fatal, since the next line takes element 0.
    ASSERT_EQ(log.headers.size(), 1);
    const HDR_T& h = log.headers[0];
    EXPECT_EQ(h.device, QByteArray("D\0", 2));
    // The entry that crosses the header size is not listed, yet the texts behind it are still read
    // from their own start, as the checks below show.
    ASSERT_EQ(h.streams.size(), 1);
    EXPECT_EQ(h.streams[0].channel, 0x80);
    EXPECT_EQ(h.streams[0].options, QByteArray("o\0", 2));
    // The list has its full number of slots, also for items the header does not give.
    ASSERT_EQ(h.texts.size(), kHeaderTexts);
    EXPECT_TRUE(h.texts[0].isEmpty());
    // Item 2 comes first as "old" and then as "zone".
    EXPECT_EQ(h.texts[2], QByteArray("zone\0", 5));
    EXPECT_EQ(h.texts[8], QByteArray("eight\0", 6));
    EXPECT_EQ(log.lines.last(), "IDX 4 ");
}

// A header whose sizes are zero once made the parser loop for ever between its two first states.
TEST(ExportParser, AHeaderWithZeroSizesConsumesItself)
{
    // The device string "dev" lies beyond the stated size of zero. It is still read and consumed,
    // so the search goes on behind it and finds the index block.
    const QByteArray bytes = rawHeader(0, 0, QByteArray("dev\0", 4)) + cArchiveBytes().index(9).bytes();
    cVrc3Parser parser;
    cEventLog log(parser);
    parser.append(bytes);
    EXPECT_EQ(withNulsShown(log.lines), QStringList({"HDR dev\\0 [] t2=", "IDX 9 "}));
}

// A sync word with no string end behind it must not make the parser hold the rest of the file.
TEST(ExportParser, AHeaderThatNeverEndsIsGivenUp)
{
    // The header claims 20 bytes, but its device string runs through 200000 letters without a NUL.
    // The real header behind them must still be found.
    const QByteArray bytes = rawHeader(20, 0, QByteArray(200000, 'x')) +
                             cArchiveBytes().header("real", {kText}).index(3).record(128, 3, "ok").bytes();
    cVrc3Parser parser;
    cEventLog log(parser);
    // Pieces of 65536 bytes, as when a file is read in blocks. The first three hold 196608 bytes,
    // so the real header arrives with the fourth, and mid() shortens that last piece to what is
    // left.
    for (qsizetype at = 0; at < bytes.size(); at += 65536)
        parser.append(bytes.mid(at, 65536));
    EXPECT_EQ(withNulsShown(log.lines), QStringList({"HDR real\\0 [128/4/Text\\0] t2=", "IDX 3 ",
                                                     "DATA ch128 fc5 t0 ft0 x0 type4 ok"}));
}

// An endless run of middle pieces once grew one packet without bound.
TEST(ExportParser, PendingPiecesAreCapped)
{
    // One first piece and ten middle ones of 1000 bytes make 11000, well over the limit of 5000
    // given to the parser. The packet is dropped on the way, so the last piece "end" finds no
    // first piece and yields nothing. The short pair "x" and "y" then shows that the channel still
    // works.
    cArchiveBytes a;
    a.header("d", {kText}).index(1).record(128, 2, QByteArray(1000, 'a'));
    for (int i = 0; i < 10; ++i)
        a.record(128, 0, QByteArray(1000, 'b'));
    a.record(128, 1, "end").record(128, 2, "x").record(128, 1, "y");
    cVrc3Parser parser(nullptr, 5000);
    cEventLog log(parser);
    parser.append(a.bytes());
    ASSERT_EQ(log.data.size(), 1);
    EXPECT_EQ(log.data[0].payload, "xy");
    // The size field counts the joined payload, not the last piece alone.
    EXPECT_EQ(log.data[0].size, 2u);
}

TEST(ExportParser, AReceiverAbortsWithItsText)
{
    // An exception thrown in a receiver passes through the signal and out of append() with its
    // text unchanged. The throw has to be a QString, because that is the type caught here.
    cVrc3Parser parser;
    QObject::connect(&parser, &cVrc3Parser::onIDX, &parser, [](const IDX_T&) { throw QString("stop"); });
    const QByteArray bytes = cArchiveBytes().header("d", {kText}).index(1).bytes();
    try {
        parser.append(bytes);
        FAIL() << "no exception";
    } catch (const QString& text) {
        EXPECT_EQ(text, "stop");
    }
}

TEST(ExportParser, ReadsPastTheBufferThrowEmptyTextAndKeepThePosition)
{
    // Bytes 1 to 4 are 02 03 04 05 and are read low byte first, giving 0x05040302 and moving the
    // position from 1 to 5.
    cDataSplitter s;
    s.append(QByteArray("\x01\x02\x03\x04\x05"
                        "ab",
                        7));
    qsizetype pos = 1;
    EXPECT_EQ(s.getUInt32(pos), 0x05040302u);
    EXPECT_EQ(pos, 5);
    QByteArray text;
    try {
        // "ab" has no NUL yet, so the string can't be completed. The position must stay at 5, so
        // that the same read can be tried again once more bytes are there.
        s.getString(text, pos);
        FAIL() << "no exception";
    } catch (const QString& e) {
        EXPECT_TRUE(e.isEmpty());
    }
    EXPECT_EQ(pos, 5);
    // The NUL arrives and the repeated read succeeds, with the NUL kept in the result. Of the 9
    // bytes now held, remove(8) takes the 5 before the string and its 3, and leaves "z".
    s.append(QByteArray("\0z", 2));
    s.getString(text, pos);
    EXPECT_EQ(text, QByteArray("ab\0", 3));
    s.remove(8);
    EXPECT_EQ(s.size(), 1);
    // Asking for two bytes when one is left throws instead of removing what there is.
    EXPECT_THROW(s.remove(2), QString);
}

} // namespace

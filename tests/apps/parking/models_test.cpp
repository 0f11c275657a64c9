// The record table models over their files: row counts, edits, removals, numbering, cells, and
// the item-model checker over large tables.
#include "apps/parking/models/accessmodel.h"
#include "apps/parking/models/passindexwriter.h"
#include "apps/parking/models/scanmodel.h"
#include "apps/parking/records/parkingfiles.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QDir>
#include <QFile>
#include <QSortFilterProxyModel>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The names are fixed, so a test that needs a fresh table has to remove or truncate its file
// first.
QString tempFile(const QString& name)
{
    return ovtest::tempDir() + "/" + name;
}

// The file is closed on return, so the bytes are on disk before a model opens it. A failed ASSERT
// leaves only this helper, not the test.
void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Makes the record for row i, the same on every call, so expected values need not be stored. The
// time differs for every i, while the number repeats after 1000 rows. For example, scan(7) has the
// number A007BC77, is in the list, is granted and has the comment {7}c7.
Scan scan(int i)
{
    Scan s;
    s.setTime(QDateTime::fromSecsSinceEpoch(1700000000 + i));
    s.setNumber(QStringLiteral("A%1BC77").arg(i % 1000, 3, 10, QLatin1Char('0')));
    s.setInList(i % 2);
    s.setGranted(i % 3);
    s.setComment(QStringLiteral("{%1}c%2").arg(i % 8).arg(i));
    return s;
}

// The number is stored in 16 bits, so callers have to stay below 32768. The plate is in small
// letters by default, which lets the tests see where it is normalised.
Access access(int number, const QString& plate = QStringLiteral("a123bc77"))
{
    Access a;
    a.setRecordNumber(int16_t(number));
    a.setNumber(plate);
    return a;
}

// A table of n records written straight to its file, in blocks.
template <class T, class Make> void writeTable(const QString& name, int n, Make make)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray block;
    for (int i = 0; i < n; ++i) {
        block += make(i).toBytes();
        // Writes in pieces of about 1 MiB: large tables need few writes and are never held in
        // memory as a whole. The rest goes out after the loop.
        if (block.size() > (1 << 20)) {
            f.write(block);
            block.clear();
        }
    }
    f.write(block);
}

// Reads the plates back through the model, so a comparison covers both the order and the content
// of the rows that are left.
std::vector<QString> numbers(const ScanModel& m)
{
    std::vector<QString> out;
    for (int r = 0; r < m.count(); ++r)
        out.push_back(m.record(r).number());
    return out;
}

} // namespace

TEST(ParkingModels, RowsComeFromWholeRecords)
{
    const QString name = tempFile("partial.tpp");
    QByteArray bytes;
    for (int i = 0; i < 3; ++i)
        bytes += scan(i).toBytes();
    // The 50 extra bytes are less than a record. Rows are counted in whole records, so the rest
    // adds no fourth row.
    writeFile(name, bytes + QByteArray(50, 'z'));
    ScanModel m(name, nullptr);
    EXPECT_EQ(m.count(), 3);
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.rowCount(m.cellIndex(0, 0)), 0) << "a flat table: items have no children";
    // Rows run from 0 to 2 and columns from 0 to 6; a cell just past either end gets an invalid
    // index.
    EXPECT_FALSE(m.cellIndex(3, 0).isValid());
    EXPECT_FALSE(m.cellIndex(0, 7).isValid());
    // Past the end: a new record.
    EXPECT_EQ(m.record(3), Scan());
    EXPECT_EQ(Access(), AccessModel().record(0));
}

TEST(ParkingModels, RemoveRecordsTakesFirstAndLast)
{
    struct Case
    {
        int first, last;
        bool ok;
        std::vector<QString> left;
    };
    // Both ends belong to the range: 1 to 2 removes two rows of five. A reversed range, or one
    // that passes the end, is refused as a whole; 3 to 7 is not shortened to 3 to 4, and all five
    // records stay.
    const Case cases[] = {
        {1, 2, true, {"A000BC77", "A003BC77", "A004BC77"}},
        {2, 1, false, {"A000BC77", "A001BC77", "A002BC77", "A003BC77", "A004BC77"}},
        {3, 7, false, {"A000BC77", "A001BC77", "A002BC77", "A003BC77", "A004BC77"}},
        {0, 4, true, {}},
        {4, 4, true, {"A000BC77", "A001BC77", "A002BC77", "A003BC77"}},
    };
    for (const Case& c : cases) {
        const QString name = tempFile("remove.tpp");
        writeTable<Scan>(name, 5, scan);
        ScanModel m(name, nullptr);
        // The checker follows the model's signals and stops the program at the first breach, such
        // as a row count that changes without notice.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
        EXPECT_EQ(m.removeRecords(c.first, c.last), c.ok) << c.first << "-" << c.last;
        EXPECT_EQ(numbers(m), c.left) << c.first << "-" << c.last;
        // The file itself has to shrink, otherwise the removed records would come back at the next
        // opening.
        EXPECT_EQ(QFile(name).size(), qint64(c.left.size()) * Scan::kSize);
    }
    const QString empty = tempFile("empty.tpp");
    writeFile(empty, {});
    ScanModel m(empty, nullptr);
    EXPECT_FALSE(m.removeRecords(0, 0));
}

TEST(ParkingModels, AppendSetAndWithoutFile)
{
    // A model without a file is valid but empty. Each change is refused through its return value.
    ScanModel none;
    EXPECT_EQ(none.count(), 0);
    EXPECT_FALSE(none.appendRecord(scan(1)));
    EXPECT_FALSE(none.setRecord(0, scan(1)));
    EXPECT_FALSE(none.removeRecords(0, 0));
    EXPECT_FALSE(none.setData(QModelIndex(), 1));

    const QString name = tempFile("append.tpp");
    // Removed first so that the check below proves that the model creates a missing table.
    QFile::remove(name);
    ScanModel m(name, nullptr);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(QFile::exists(name));
    ASSERT_TRUE(m.appendRecord(scan(1)));
    ASSERT_TRUE(m.appendRecord(scan(2)));
    // The model still has the table open here, so both records must have reached the file without
    // waiting for a close.
    EXPECT_EQ(QFile(name).size(), 2 * Scan::kSize);
    int changed = 0;
    // The slot runs directly inside setRecord(), so the count is complete when that call returns.
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    ASSERT_TRUE(m.setRecord(0, scan(7)));
    EXPECT_EQ(changed, ScanModel::Columns) << "one signal per cell";
    EXPECT_EQ(m.data(m.cellIndex(0, ScanModel::Number)).toString(), QStringLiteral("A007BC77"));
    // Only appending is an insertion the file can take.
    EXPECT_FALSE(m.insertRows(0, 1));
    // Adds two blank records at the end, which brings the table from two rows to four; a blank
    // record has the raw time 0.
    EXPECT_TRUE(m.insertRows(m.count(), 2));
    EXPECT_EQ(m.count(), 4);
    EXPECT_EQ(m.record(3).rawTime(), 0);
}

TEST(ParkingModels, UnopenableTableLeavesNoFile)
{
    // The folder of the table is a plain file: nobody can create the table there.
    const QString notAFolder = tempFile("plain");
    writeFile(notAFolder, "x");
    ScanModel m(notAFolder + "/new.tpp", nullptr);
    // After the failed opening the model drops the name and acts like one made without a file: no
    // rows, no index, no appending.
    EXPECT_EQ(m.fileName(), QString());
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.indexFileName(), QString());
    EXPECT_FALSE(m.appendRecord(scan(1)));
}

TEST(ParkingModels, ScanCells)
{
    // Two dots on purpose: the index name is built from the part before the first dot, so x.y.tpp
    // gets x.tpp.index.
    const QString name = tempFile("x.y.tpp");
    Scan s;
    s.setTime(QDateTime(QDate(2013, 3, 3), QTime(14, 5, 9), Qt::UTC));
    s.setNumber(QStringLiteral("a12?bc"));
    s.setInList(false);
    s.setGranted(true);
    s.setComment(QStringLiteral("{3}Visitor"));
    s.setKey(QStringLiteral("card 9"));
    // The second record differs where the cells have special cases: * in place of ? in the number,
    // no time, and a digit in the comment that brings no colour.
    Scan t = s;
    t.setNumber(QStringLiteral("A12*BC"));
    t.setTime(QDateTime());
    t.setComment(QStringLiteral("{7}Visitor"));
    writeFile(name, s.toBytes() + t.toBytes());
    // An index left from another run would hide whether the model creates the file itself.
    QFile::remove(tempFile("x.tpp.index"));
    {
        // This first model lives only in its own block. It creates an empty index, so the row has
        // no identifier yet, and it is gone before the index is rewritten.
        ScanModel m(name, nullptr);
        EXPECT_EQ(m.indexFileName(), QDir::toNativeSeparators(tempFile("x.tpp.index")));
        EXPECT_TRUE(QFile::exists(tempFile("x.tpp.index")));
        EXPECT_EQ(m.data(m.cellIndex(0, ScanModel::KarnId)).toString(), QString());
    }
    // One entry for two records: the identifier belongs to row 0, and row 1 has to show an empty
    // cell.
    writeFile(tempFile("x.tpp.index"), PassIndexWriter::entry(QStringLiteral("KARN-A")));
    ScanModel m(name, nullptr);
    auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
        return m.data(m.cellIndex(row, column), role);
    };
    EXPECT_EQ(cell(0, ScanModel::Date).toString(), QStringLiteral("03 March 2013 14:05:09"));
    EXPECT_EQ(cell(0, ScanModel::Date, Qt::EditRole).toDateTime(), s.time());
    EXPECT_EQ(cell(1, ScanModel::Date).toString(), QString());
    // Both wildcards, ? and *, are shown as #, and small letters as capitals. That is for display
    // only; the last check of the test finds the stored text unchanged.
    EXPECT_EQ(cell(0, ScanModel::Number).toString(), QStringLiteral("A12#BC"));
    EXPECT_EQ(cell(1, ScanModel::Number).toString(), QStringLiteral("A12#BC"));
    EXPECT_EQ(cell(0, ScanModel::InAccessList).toString(), QStringLiteral("No"));
    EXPECT_EQ(cell(0, ScanModel::InAccessList, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(cell(0, ScanModel::AccessGranted).toString(), QStringLiteral("Yes"));
    EXPECT_EQ(cell(0, ScanModel::KarnId).toString(), QStringLiteral("KARN-A"));
    EXPECT_EQ(cell(1, ScanModel::KarnId).toString(), QString()) << "no index entry for the row";
    EXPECT_EQ(cell(0, ScanModel::Comment).toString(), QStringLiteral("Visitor"));
    EXPECT_EQ(cell(0, ScanModel::Key).toString(), QStringLiteral("card 9"));
    // The {3} in the comment colours the key cell and is itself left out of the comment cell. {7}
    // is left without a background.
    EXPECT_EQ(cell(0, ScanModel::Key, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::darkBlue));
    EXPECT_FALSE(cell(1, ScanModel::Key, Qt::BackgroundRole).isValid());
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("In access list"));
    // Row headers count from one, so section 4 reads 5.
    EXPECT_EQ(m.headerData(4, Qt::Vertical).toInt(), 5);
    // 0x84 is Qt::AlignCenter, that is AlignVCenter (0x80) with AlignHCenter (0x04).
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), 0x84);
    EXPECT_FALSE(m.headerData(7, Qt::Horizontal).isValid());
    // The file keeps what was stored.
    EXPECT_EQ(m.record(0).number(), QStringLiteral("a12?bc"));
}

TEST(ParkingModels, AccessNumbering)
{
    struct Case
    {
        std::vector<int> existing;
        int expected; // the number given to a record carrying 77
        bool ok = true;
    };
    // The cases fit one rule: the new record gets the largest number below 1000 plus one. With 5
    // and 999 that is 1000; with 1, 2, 1000 and 1001 it is 3, because numbers from 1000 on do not
    // count. An empty table starts at 1. If only numbers from 1000 on exist, the record keeps its
    // own 77.
    const Case cases[] = {
        {{}, 1},        {{1, 2, 3}, 4},     {{5, 999}, 1000}, {{1, 2, 1000, 1001}, 3},
        {{3, 1000}, 4}, {{1000, 1001}, 77},
    };
    for (const Case& c : cases) {
        const QString name = tempFile("numbers.tpa");
        QByteArray bytes;
        for (int n : c.existing)
            bytes += access(n).toBytes();
        writeFile(name, bytes);
        AccessModel m(name, nullptr);
        // The spaces and small letters check that appending also trims the plate and turns it into
        // capitals.
        ASSERT_TRUE(m.appendRecord(access(77, QStringLiteral(" x777xx99 "))));
        EXPECT_EQ(m.record(m.count() - 1).recordNumber(), c.expected);
        EXPECT_EQ(m.record(m.count() - 1).number(), QStringLiteral("X777XX99"));
    }
    const QString full = tempFile("full.tpa");
    // Fills the table to its limit with the numbers from 1 up; the next append must be refused and
    // leave the count as it is.
    writeTable<Access>(full, AccessModel::kMaxNumbered, [](int i) { return access(i + 1); });
    AccessModel m(full, nullptr);
    EXPECT_FALSE(m.appendRecord(access(1)));
    EXPECT_EQ(m.count(), AccessModel::kMaxNumbered);
}

TEST(ParkingModels, AccessCells)
{
    const QString name = tempFile("cells.tpa");
    Access a = access(12, QStringLiteral("a1?3bc77"));
    a.setFrom(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    a.setKey(QStringLiteral("  key  "));
    a.setComment(QStringLiteral(" {4}Guest "));
    // Written past the model, so the number stays in small letters and is shown that way, until
    // setRecord() below stores it again in capitals.
    writeFile(name, a.toBytes());
    AccessModel m(name, nullptr);
    auto cell = [&](int column, int role = Qt::DisplayRole) { return m.data(m.cellIndex(0, column), role); };
    EXPECT_EQ(cell(AccessModel::Id).toInt(), 12);
    EXPECT_EQ(cell(AccessModel::Number).toString(), QStringLiteral("a1?3bc77"));
    EXPECT_EQ(cell(AccessModel::DateFrom).toString(), QStringLiteral("01 January 2020 00:00:00"));
    // The end date was not set above. The default is the last second of a signed 32-bit time,
    // 2147483647.
    EXPECT_EQ(cell(AccessModel::DateTill, Qt::EditRole).toDateTime(),
              QDateTime(QDate(2038, 1, 19), QTime(3, 14, 7), Qt::UTC));
    EXPECT_EQ(cell(AccessModel::Key).toString(), QStringLiteral("key"));
    EXPECT_EQ(cell(AccessModel::Comment).toString(), QStringLiteral("Guest"));
    EXPECT_EQ(cell(AccessModel::Id, Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::darkCyan));
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Id"));
    // Writing through the model stores the normalised number.
    ASSERT_TRUE(m.setRecord(0, a));
    EXPECT_EQ(m.record(0).number(), QStringLiteral("A1?3BC77"));
}

TEST(ParkingModels, IndexWrittenOnlyForAppendedRows)
{
    const QString name = tempFile("online.tpp");
    QFile::remove(name);
    ScanModel m(name, nullptr);
    // A stale index longer than the table is emptied by the first pass.
    writeFile(m.indexFileName(), QByteArray(5 * 32, 'q'));
    PassIndexWriter writer;
    ASSERT_TRUE(writer.append(m, scan(1), QStringLiteral("KARN-A")));
    ASSERT_TRUE(writer.append(m, scan(2), QStringLiteral("KARN-B-WITH-A-VERY-LONG-IDENTIFIER-TEXT")));
    QFile index(m.indexFileName());
    EXPECT_EQ(index.size(), 2 * 32);
    // An entry takes 32 bytes and holds at most 31 characters of text, so the long identifier
    // loses its end and does not run into the next entry.
    EXPECT_EQ(m.data(m.cellIndex(0, ScanModel::KarnId)).toString(), QStringLiteral("KARN-A"));
    EXPECT_EQ(m.data(m.cellIndex(1, ScanModel::KarnId)).toString(),
              QStringLiteral("KARN-B-WITH-A-VERY-LONG-IDENTIF"));
    // The table emptied, the writer closed: the next pass writes the first entry again.
    ASSERT_TRUE(m.removeRecords(0, m.count() - 1));
    // The index still holds the two entries of the removed rows. Closing makes the next append
    // start over, which leaves 32 bytes; with the old entries kept there would be at least 64.
    writer.close();
    ASSERT_TRUE(writer.append(m, scan(3), QStringLiteral("KARN-C")));
    EXPECT_EQ(index.size(), 32);
    // A table without a file takes no pass and gets no entry.
    ScanModel none;
    PassIndexWriter lost;
    EXPECT_FALSE(lost.append(none, scan(4), QStringLiteral("x")));
}

TEST(ParkingModels, GrowthBehindTheModelIsShownOnReload)
{
    const QString name = tempFile("grow.tpp");
    writeTable<Scan>(name, 3, scan);
    ScanModel m(name, nullptr);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    {
        // The second handle is closed at the end of the block, so the fourth record is surely in
        // the file before the row count is checked.
        QFile other(name);
        ASSERT_TRUE(other.open(QIODevice::Append));
        other.write(scan(3).toBytes());
    }
    EXPECT_EQ(m.rowCount(), 3) << "rows change only with a notification";
    m.reload();
    EXPECT_EQ(m.rowCount(), 4);
}

TEST(ParkingModels, CheckerCleanOverLargeTables)
{
    const QString passes = tempFile("large.tpp");
    const QString permits = tempFile("large.tpa");
    const int n = 100000;
    writeTable<Scan>(passes, n, scan);
    // The remainder by 30000 keeps the record numbers within 16 bits, although the table has
    // 100000 rows.
    writeTable<Access>(permits, n,
                       [](int i) { return access(i % 30000, QStringLiteral("a%1bc77").arg(i % 1000)); });

    ScanModel scans;
    // The checker is attached while the model is empty, so loading the file is checked as a change
    // too.
    QAbstractItemModelTester scanTester(&scans, QAbstractItemModelTester::FailureReportingMode::Fatal);
    scans.setFileName(passes);
    EXPECT_EQ(scans.count(), n);
    ASSERT_TRUE(scans.appendRecord(scan(n)));
    ASSERT_TRUE(scans.removeRecords(10, 19));
    ASSERT_TRUE(scans.setRecord(5, scan(99)));
    // One row appended and ten removed, since 10 to 19 includes both ends: n + 1 - 10.
    EXPECT_EQ(scans.count(), n - 9);

    AccessModel permitsModel;
    // The proxy keeps its own row mapping from the model's signals, so a missing or wrong signal
    // would leave its count different from the model's.
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&permitsModel);
    QAbstractItemModelTester accessTester(&permitsModel,
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    permitsModel.setFileName(permits);
    EXPECT_EQ(proxy.rowCount(), n);
    ASSERT_TRUE(permitsModel.removeRecords(0, 0));
    // An empty name closes the table; the proxy must follow down to no rows.
    permitsModel.setFileName(QString());
    EXPECT_EQ(proxy.rowCount(), 0);
}

// A table worker reads the model's file while the GUI thread appends to it: every record read
// is the record of its row, never bytes of another row.
TEST(ParkingModels, SharedFileHandleIsSerialised)
{
    const QString name = tempFile("shared.tpp");
    QFile::remove(name);
    ScanModel m(name, nullptr);
    ASSERT_TRUE(m.appendRecord(scan(0)));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, reads{0};
    // The reader takes the count first and then reads the last 20 rows, those nearest to where the
    // other thread is writing. Each row's time belongs to that row alone, so bytes taken from
    // another place in the file give a different time and are counted as wrong.
    std::thread reader([&] {
        while (!done) {
            const int rows = m.count();
            for (int r = rows - 1; r >= 0 && r >= rows - 20; --r) {
                if (m.record(r).rawTime() != scan(r).rawTime())
                    ++wrong;
                ++reads;
            }
        }
    });
    for (int i = 1; i < 3000; ++i)
        ASSERT_TRUE(m.appendRecord(scan(i)));
    // Has to come before join(), because the reader loops until it sees this flag. After the join
    // nobody else uses the model or the counters.
    done = true;
    reader.join();
    EXPECT_EQ(wrong, 0) << "of " << reads << " reads";
    // One record before the thread started and 2999 from the loop: no append was lost.
    EXPECT_EQ(m.count(), 3000);
}

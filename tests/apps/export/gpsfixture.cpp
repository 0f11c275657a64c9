/*
 * Connects the tests to external tools and to the exporter. vrc3gen makes an archive, exportTo()
 * sends it through a cGpsChain into an output file, and babel() has gpsbabel turn such a file into
 * CSV, which is parsed into points. gpsPayloads() takes the expected bytes straight from the
 * archive's records, bypassing the exporter. A failing tool is reported through EXPECT, so the
 * helpers still return and the calling test goes on.
 */
#include "tests/apps/export/gpsfixture.h"

#include "apps/export/vrcgps/gpsexport.h"
#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/container/streamreader.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QProcessEnvironment>

namespace gpsfixture {

QString archive(const QStringList& genArgs)
{
    // Lives as long as the test process. The key is the argument list in its order, so the same
    // options in another order make a second archive.
    static QMap<QStringList, QString> made;
    if (made.contains(genArgs))
        return made[genArgs];
    // The map only grows, so its size gives a fresh file name each time: gps0, then gps1.
    const QString path = ovtest::tempDir() + QStringLiteral("/gps%1.vrc3").arg(made.size());
    const auto r = ovtest::run(QStringLiteral("vrc3gen"), genArgs + QStringList{path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    made[genArgs] = path;
    return path;
}

QString exportTo(const QString& archive, const QString& filter, const QString& name)
{
    const QString out = ovtest::tempDir() + '/' + name;
    QFile input(archive);
    EXPECT_TRUE(input.open(QIODevice::ReadOnly));
    cGpsChain chain(filter, out);
    readInto(input, chain, {});
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // The marker keeps a missing file apart from an empty one, so a test expecting empty output
    // fails if no file was made.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray gpsPayloads(const QString& archive)
{
    const QByteArray bytes = fileBytes(archive);
    // The reader works on a view of the bytes, which must stay alive until the loop ends.
    vrc3::cVrc3StreamReader reader(byteView(bytes));
    vrc3::cVrc3StreamReader::TItem item;
    QByteArray out;
    while (reader.next(item)) {
        if (item.kind == vrc3::cVrc3StreamReader::eItem::Record && item.record.head.channel == 253)
            out.append(reinterpret_cast<const char*>(item.record.bytes.data()),
                       qsizetype(item.record.bytes.size()));
    }
    return out;
}

QList<TPoint> babel(const QString& format, const QString& file)
{
    const auto r =
        ovtest::run(QStringLiteral("gpsbabel"), {"-t", "-i", format, "-f", file, "-o", "unicsv", "-F", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QList<QByteArray> lines = r.out.split('\n');
    QList<TPoint> points;
    if (lines.isEmpty())
        return points;
    // Columns are found by their header names because their set depends on the input. A missing
    // column has index -1, for which value() gives an empty text, so an absent altitude reads as
    // 0.
    const QList<QByteArray> columns = lines.takeFirst().trimmed().split(',');
    for (const QByteArray& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> f = line.trimmed().split(',');
        TPoint p;
        p.latitude = f.value(columns.indexOf("Latitude")).toDouble();
        p.longitude = f.value(columns.indexOf("Longitude")).toDouble();
        p.altitude = f.value(columns.indexOf("Altitude")).toDouble();
        if (columns.contains("Date"))
            p.when = QString::fromLatin1(f.value(columns.indexOf("Date")) + ' ' +
                                         f.value(columns.indexOf("Time")));
        points.append(p);
    }
    return points;
}

} // namespace gpsfixture

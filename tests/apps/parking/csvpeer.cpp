/*
 * Runs a short Python script that parses the file and prints its rows as JSON, then turns that
 * JSON back into lists of strings, row by row.
 */
#include "tests/apps/parking/csvpeer.h"

#include "tests/support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>

QList<QStringList> readWithPythonCsv(const QString& path, QString* note)
{
    const QString script = QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                          "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n");
    // After -c, Python sets sys.argv[0] to "-c" itself, so the path reaches the script as
    // sys.argv[1].
    const ovtest::RunResult r = ovtest::run(QStringLiteral("python3"), {QStringLiteral("-c"), script, path});
    QList<QStringList> rows;
    if (r.exitCode != 0) {
        if (note)
            *note = QString::fromUtf8(r.err);
        return rows;
    }
    for (const QJsonValue& row : QJsonDocument::fromJson(r.out).array()) {
        QStringList fields;
        for (const QJsonValue& f : row.toArray())
            fields << f.toString();
        rows << fields;
    }
    return rows;
}

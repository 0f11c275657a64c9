/*
 * Lets a python3 child process pack the values and print them as hex text, so that stdout carries
 * no raw bytes; a failing run yields an empty array.
 */
#include "tests/apps/parking/pystruct.h"

#include "tests/support/testenv.h"

QByteArray pythonPack(const QString& format, const QString& values)
{
    const QString code = QStringLiteral("import struct,sys; sys.stdout.write(struct.pack('%1', %2).hex())")
                             .arg(format, values);
    const ovtest::RunResult r = ovtest::run(QStringLiteral("python3"), {QStringLiteral("-c"), code}, 30000);
    if (r.exitCode != 0)
        return QByteArray();
    return QByteArray::fromHex(r.out.trimmed());
}

bool havePython()
{
    return ovtest::haveTool(QStringLiteral("python3"));
}

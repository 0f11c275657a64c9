#pragma once

#include <QByteArray>
#include <QString>

// Packs values with Python's struct module, a reference independent of our record code.
// `values` is a Python argument list, e.g. "-1, b'A123BC77', 1, 0, 1, b'c', b'k'".
QByteArray pythonPack(const QString& format, const QString& values);
bool havePython();

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reads a semicolon-separated text with Python's csv module, the way a spreadsheet user's script
// would: one list of fields per row. Empty with a note when Python is not there.
QList<QStringList> readWithPythonCsv(const QString& path, QString* note = nullptr);

#pragma once

#include "apps/parking/records/access.h"
#include "apps/parking/records/scan.h"

#include <QString>
#include <QStringList>

class QTextStream;

// The semicolon-separated text of pass and access tables. Fields are quoted where they must be
// (a separator, a quote or a line end inside: RFC 4180 rules with ";" between fields), and a text
// field that would start with "=", "+", "-" or "@" gets a leading "'" so that no spreadsheet takes
// it for a formula; reading the text back removes that mark again.
namespace tabletext {

QString quoted(const QString& field);
// The field as written for a free text (number, comment, key).
QString textField(const QString& text);
// A text field as read back.
QString untext(const QString& field);
QString joinLine(const QStringList& fields);
// The longest record a text may hold: the fields of a record fill far less. Longer ones are
// skipped whole, so that a file without line ends or with an open quote cannot fill the memory.
inline constexpr int kMaxRecordChars = 4096;
// Reads the next record (a quoted field may span lines); false at the end. An over-long record
// is read past and given as an empty one.
bool readRecord(QTextStream& in, QString& record);
// Splits a record into fields as the line splitter does, but a quoted field may hold line ends.
QStringList splitRecord(const QString& record);

// The header of the pass text: one title per field of a record line.
QStringList passHeader();
QString passLine(const Scan& pass);
// A record from the fields of a line; false for a line with fewer than seven fields.
bool passFromFields(const QStringList& fields, Scan& pass);

// The header of the access text is the access table's column titles, one per field.
QString accessLine(const Access& record);
bool accessFromFields(const QStringList& fields, Access& record);

} // namespace tabletext

#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// The semicolon-separated text files of pass and access tables.
namespace textlines {

inline constexpr char kDateTimeFormat[] = "dd.MM.yyyy hh:mm:ss";
inline constexpr char kSeparator = ';';
inline constexpr char kQuote = '"';

// Splits one line into fields: the separator outside quotes ends a field, a doubled quote
// inside a quoted part gives one quote, a CR or LF ends the line.
QStringList splitLine(const QString& line, QChar separator = QLatin1Char(kSeparator),
                      QChar quote = QLatin1Char(kQuote));

} // namespace textlines

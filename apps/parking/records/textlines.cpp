/*
 * Splits a line in one pass, tracking only the quote state and the previous character. Even an
 * empty line yields one field.
 */
#include "apps/parking/records/textlines.h"

namespace textlines {

QStringList splitLine(const QString& line, QChar separator, QChar quote)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    QChar previous;
    for (QChar c : line) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            break;
        if (c == separator && !quoted) {
            fields << field;
            field.clear();
        } else if (c == quote) {
            // In "a""b" the second quote closes and the third reopens, adding one quote: a"b.
            if (!quoted && previous == quote)
                field += quote;
            quoted = !quoted;
        } else {
            field += c;
        }
        previous = c;
    }
    fields << field;
    return fields;
}

} // namespace textlines

/*
 * Turns pass and access records into separated text and back. On writing, free texts go through
 * textField, which marks formula starts and then quotes, and joinLine puts the fields together. On
 * reading, readRecord gathers one whole record, splitRecord takes off the quoting, and
 * passFromFields or accessFromFields removes the marks through untext. Fields are known by
 * position alone, so a line's writer and reader must keep the same order.
 */
#include "apps/parking/pages/tabletext.h"

#include "apps/parking/records/textlines.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

namespace tabletext {

namespace {

bool startsFormula(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@');
}

// A text that starts a formula, or one that would read as a marked formula: both get the mark, so
// that reading back removes exactly the one added.
bool needsMark(const QString& text)
{
    if (startsFormula(text))
        return true;
    // The recursion looks behind leading marks: "'=1" is itself written as "''=1" and reads back
    // as "'=1", while "'abc" hides no formula start and stays unmarked.
    return text.size() > 1 && text.front() == QLatin1Char('\'') && needsMark(text.mid(1));
}

QString timeText(const QDateTime& time)
{
    // An invalid time becomes an empty field, which readTime turns back into an invalid time.
    return time.isValid() ? time.toLocalTime().toString(QLatin1String(textlines::kDateTimeFormat))
                          : QString();
}

QDateTime readTime(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, QLatin1String(textlines::kDateTimeFormat));
    t.setTimeSpec(Qt::LocalTime);
    return t;
}

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString quoted(const QString& field)
{
    const bool needs = field.contains(QLatin1Char(textlines::kSeparator)) ||
                       field.contains(QLatin1Char(textlines::kQuote)) || field.contains(QLatin1Char('\n')) ||
                       field.contains(QLatin1Char('\r'));
    if (!needs)
        return field;
    // Inner quotes are doubled before the outer pair is added, so a"b is written as "a""b".
    QString inner = field;
    inner.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString textField(const QString& text)
{
    // The mark goes on before the quoting so that it ends up inside the quotes; untext sees the
    // field only after splitRecord has removed them.
    return quoted(needsMark(text) ? QLatin1Char('\'') + text : text);
}

QString untext(const QString& field)
{
    if (field.size() > 1 && field.front() == QLatin1Char('\'') && needsMark(field.mid(1)))
        return field.mid(1);
    return field;
}

QString joinLine(const QStringList& fields)
{
    return fields.join(QLatin1Char(textlines::kSeparator));
}

namespace {

// One physical line, at most kMaxRecordChars + 1 characters of it; the rest of a longer line is
// read past.
QString readCappedLine(QTextStream& in, bool& tooLong)
{
    // Asking for one character more than the limit tells a line of exactly 4096 characters, which
    // is kept, from a longer one.
    QString line = in.readLine(kMaxRecordChars + 1);
    tooLong = line.size() > kMaxRecordChars;
    if (tooLong)
        while (!in.atEnd() && in.readLine(kMaxRecordChars + 1).size() > kMaxRecordChars) {
        }
    return line;
}

} // namespace

bool readRecord(QTextStream& in, QString& record)
{
    if (in.atEnd())
        return false;
    bool tooLong = false;
    record = readCappedLine(in, tooLong);
    // An odd count of quotes means a quoted field is still open, so the next line belongs to this
    // record. Doubled quotes add two and leave the parity alone. Line ends inside a field come
    // back as a plain \n, whatever the file used.
    while (!tooLong && record.count(QLatin1Char(textlines::kQuote)) % 2 != 0 && !in.atEnd()) {
        record += QLatin1Char('\n') + readCappedLine(in, tooLong);
        tooLong = tooLong || record.size() > kMaxRecordChars;
    }
    // The empty record still returns true, so reading goes on. It splits into a single empty
    // field, which passFromFields and accessFromFields refuse.
    if (tooLong)
        record.clear();
    return true;
}

QStringList splitRecord(const QString& record)
{
    const QChar separator = QLatin1Char(textlines::kSeparator);
    const QChar quote = QLatin1Char(textlines::kQuote);
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < record.size(); ++i) {
        const QChar c = record[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one character and both are consumed; this
            // test must come before the one for a closing quote. So "a""b;c" gives the single
            // field a"b;c.
            if (c == quote && i + 1 < record.size() && record[i + 1] == quote) {
                field += quote;
                ++i;
            } else if (c == quote) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == quote) {
            quoted = true;
        } else if (c == separator) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            break;
        } else {
            field += c;
        }
    }
    // The last field has no separator after it, so it is added here; a record ending in a
    // separator therefore gets an empty last field.
    fields << field;
    return fields;
}

QStringList passHeader()
{
    return {
        QCoreApplication::translate("tabletext", "Date"),
        QCoreApplication::translate("tabletext", "Number"),
        QCoreApplication::translate("tabletext", "Access kind"),
        QCoreApplication::translate("tabletext", "In access list"),
        QCoreApplication::translate("tabletext", "Access granted"),
        QCoreApplication::translate("tabletext", "Comment"),
        QCoreApplication::translate("tabletext", "Key"),
    };
}

QString passLine(const Scan& pass)
{
    return joinLine({
        timeText(pass.time()),
        textField(pass.number()),
        flag(pass.isKind1()),
        flag(pass.inList()),
        flag(pass.granted()),
        textField(pass.comment()),
        textField(pass.key()),
    });
}

bool passFromFields(const QStringList& fields, Scan& pass)
{
    // A short line is refused before the record is touched; fields beyond the seventh are ignored.
    if (fields.size() < 7)
        return false;
    pass.setTime(readTime(fields[0]));
    pass.setNumber(untext(fields[1]));
    // toInt gives 0 for text that is no number, so an unreadable flag reads as false.
    pass.setKind(fields[2].toInt() != 0);
    pass.setInList(fields[3].toInt() != 0);
    pass.setGranted(fields[4].toInt() != 0);
    pass.setComment(untext(fields[5]));
    pass.setKey(untext(fields[6]));
    return true;
}

QString accessLine(const Access& record)
{
    return joinLine({
        QString::number(record.recordNumber()),
        textField(record.number().trimmed()),
        timeText(record.from()),
        timeText(record.till()),
        textField(record.key()),
        textField(record.comment()),
    });
}

bool accessFromFields(const QStringList& fields, Access& record)
{
    if (fields.size() < 6)
        return false;
    bool ok = false;
    const int n = fields[0].toInt(&ok);
    // A number that is unreadable or does not fit 16 bits becomes 0; a bare cast would turn 70000
    // into 4464, which could pass for a real record number.
    record.setRecordNumber(ok && n >= INT16_MIN && n <= INT16_MAX ? int16_t(n) : int16_t(0));
    record.setNumber(untext(fields[1]));
    record.setFrom(readTime(fields[2]));
    record.setTill(readTime(fields[3]));
    record.setKey(untext(fields[4]));
    record.setComment(untext(fields[5]));
    return true;
}

} // namespace tabletext

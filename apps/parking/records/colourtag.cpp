/*
 * Splits a comment into its colour number and its visible text, and maps the number to a fixed
 * palette. The functions share no changing state; a caller passes the result of tagNumber() to
 * colourFor().
 */
#include "apps/parking/records/colourtag.h"

#include <QRegularExpression>

#include <array>

namespace colourtag {

QString stripTag(const QString& comment)
{
    static const QRegularExpression rx(QStringLiteral("^(\\{\\d+\\})?(.*)$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    const auto m = rx.match(comment);
    return m.hasMatch() ? m.captured(2) : comment;
}

qint64 tagNumber(const QString& comment)
{
    // "{12}van" gives 12, a bare "7" gives 7 and "van" gives -1. Digits too large for 64 bits fail
    // the conversion and give -1 too.
    static const QRegularExpression rx(QStringLiteral("^\\{(\\d+)\\}.*$"),
                                       QRegularExpression::DotMatchesEverythingOption);
    const auto m = rx.match(comment);
    const QString text = m.hasMatch() ? m.captured(1) : comment;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok, 10);
    return ok ? n : -1;
}

QColor colourFor(qint64 n)
{
    static const std::array<QColor, kColours> table = {
        QColor(Qt::darkRed),  QColor(Qt::darkGreen),  QColor(Qt::darkBlue),
        QColor(Qt::darkCyan), QColor(Qt::darkYellow), QColor(Qt::darkMagenta),
    };
    // Checked before the subtraction below, so the index stays within 0 to 5.
    if (n < 1 || n > kColours)
        return QColor();
    return table[size_t(n - 1)];
}

} // namespace colourtag

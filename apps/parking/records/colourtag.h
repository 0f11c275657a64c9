#pragma once

#include <QColor>
#include <QString>

// A comment may begin with a colour tag "{n}". The pages and the large-number display take n as
// a colour choice and show the rest of the comment.
namespace colourtag {

inline constexpr int kColours = 6; // tags 1..6 have a colour

// The comment with a leading tag removed ("^(\{\d+\})?(.*)$" replaced by its second group).
QString stripTag(const QString& comment);
// n of a leading tag; without a tag the whole text read as a decimal number; -1 when neither.
// The value is not bounded: use colourFor() to pick a colour.
qint64 tagNumber(const QString& comment);
// The colour of a tag number 1..6, invalid for any other number.
QColor colourFor(qint64 n);

} // namespace colourtag

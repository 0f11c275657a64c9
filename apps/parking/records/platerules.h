#pragma once

#include <QRegularExpression>
#include <QString>

// Plate-number rules: the four validator patterns and the look-alike letter table, all
// translatable in the context "KarnSettings". Until initPlateRules() runs the English source
// texts apply.
namespace platerules {

struct Sources
{
    static constexpr char full[] = "[a-z]\\d{3,3}[a-z]{2,2}\\d{2,3}";
    static constexpr char withQ[] = "[a-z?][\\d?]{3,3}[a-z?]{2,2}[\\d?]{2,3}";
    static constexpr char wild[] = "[a-z,*]\\d{3,3}[a-z,*]{2,2}\\d{2,3}|[a-z,*]{3,3}";
    static constexpr char part[] = "[a-z]\\d{3,3}[a-z]{2,2}\\d{2,3}|\\d{3,3}";
    static constexpr char replaceLetters[] = "__";
    static constexpr char byLetters[] = "_";
    static constexpr char mode2[] = "\\D[#\\d]{,2}%1[#\\d]{,2}\\D{2,2}[#\\d]{2,3}";
};

// The number-filter modes of the archive and access-list pages.
enum FilterMode
{
    FullCoincidence = 0,
    NotRegionalSymbols = 1,
    NotRegionalNumbers = 2,
};

// Reads the translations of the patterns and of the letter table; once, after the translators.
void initPlateRules();
// Sets the letter table directly (what a translation would supply).
void setLetterTable(const QString& replaceLetters, const QString& byLetters);

QRegularExpression rxFull();
QRegularExpression rxQ();
QRegularExpression rxWild();
QRegularExpression rxPart();
// The validator of the number-filter editors in a mode (an invalid pattern for other modes).
QRegularExpression validatorFor(int mode);

// Upper-cases the text and replaces look-alike letters.
QString transliterate(const QString& text);
// The filter pattern for a number text in a mode, compiled case-insensitively.
QRegularExpression filterRegExp(const QString& text, int mode);

// The pattern language of the rules is that of Qt's former QRegExp; PCRE reads "{,n}" as
// literal text, so the open lower bound is written out as "{0,n}".
QString toPcre(const QString& regExpPattern);
// Case-insensitive, as the rules are used.
QRegularExpression compile(const QString& regExpPattern);

} // namespace platerules

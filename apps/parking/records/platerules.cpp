/*
 * Holds the current plate patterns and letter table in one shared, mutex-guarded object and builds
 * regular expressions from them on request. Readers take a copy through snapshot() and compile it
 * outside the lock, so a change of rules affects later calls but not expressions already handed
 * out.
 */
#include "apps/parking/records/platerules.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>

namespace platerules {
namespace {

struct Rules
{
    QString full = QLatin1String(Sources::full);
    QString withQ = QLatin1String(Sources::withQ);
    QString wild = QLatin1String(Sources::wild);
    QString part = QLatin1String(Sources::part);
    QString replaceLetters = QLatin1String(Sources::replaceLetters);
    QString byLetters = QLatin1String(Sources::byLetters);
};

QMutex& rulesLock()
{
    static QMutex lock;
    return lock;
}

// The caller must hold rulesLock() while using the reference. The lock is not recursive, so
// snapshot() must not be called while holding it.
Rules& rules()
{
    static Rules r;
    return r;
}

Rules snapshot()
{
    QMutexLocker locker(&rulesLock());
    return rules();
}

QString tr(const char* text)
{
    return QCoreApplication::translate("KarnSettings", text);
}

} // namespace

void initPlateRules()
{
    // Collected in a local object first, so the translators run without the lock and readers see
    // either the old set or the whole new one.
    Rules r;
    r.full = tr(Sources::full);
    r.withQ = tr(Sources::withQ);
    r.wild = tr(Sources::wild);
    r.part = tr(Sources::part);
    r.replaceLetters = tr(Sources::replaceLetters);
    r.byLetters = tr(Sources::byLetters);
    QMutexLocker locker(&rulesLock());
    rules() = r;
}

void setLetterTable(const QString& replaceLetters, const QString& byLetters)
{
    QMutexLocker locker(&rulesLock());
    rules().replaceLetters = replaceLetters;
    rules().byLetters = byLetters;
}

QString toPcre(const QString& regExpPattern)
{
    QString out = regExpPattern;
    static const QRegularExpression openLower(QStringLiteral("\\{,(\\d+)\\}"));
    out.replace(openLower, QStringLiteral("{0,\\1}"));
    return out;
}

QRegularExpression compile(const QString& regExpPattern)
{
    // Adds no anchors: a caller that needs the whole text to match must see to that itself.
    return QRegularExpression(toPcre(regExpPattern), QRegularExpression::CaseInsensitiveOption);
}

QRegularExpression rxFull()
{
    return compile(snapshot().full);
}
QRegularExpression rxQ()
{
    return compile(snapshot().withQ);
}
QRegularExpression rxWild()
{
    return compile(snapshot().wild);
}
QRegularExpression rxPart()
{
    return compile(snapshot().part);
}

QRegularExpression validatorFor(int mode)
{
    switch (mode) {
    case FullCoincidence:
        return rxFull();
    case NotRegionalSymbols:
        return rxWild();
    case NotRegionalNumbers:
        return rxPart();
    default:
        // An unclosed group, so the result reports isValid() as false instead of matching
        // something by chance.
        return QRegularExpression(QStringLiteral("("));
    }
}

QString transliterate(const QString& text)
{
    const Rules r = snapshot();
    // With either table empty the text comes back untouched, not even upper-cased.
    if (r.replaceLetters.isEmpty() || r.byLetters.isEmpty())
        return text;
    QString out = text.toUpper();
    for (QChar& c : out) {
        // Letters pair up by position: with tables "AB" and "XY", "cab" becomes "CXY". The text is
        // already upper-case here, so a lower-case table entry finds nothing, and a letter without
        // a partner stays.
        const qsizetype at = r.replaceLetters.indexOf(c, 0, Qt::CaseSensitive);
        if (at >= 0 && at < r.byLetters.size())
            c = r.byLetters.at(at);
    }
    return out;
}

QRegularExpression filterRegExp(const QString& text, int mode)
{
    QString pattern;
    switch (mode) {
    case FullCoincidence:
        pattern = text;
        break;
    case NotRegionalSymbols: {
        for (QChar c : text)
            if (!c.isDigit())
                pattern += c;
        // "A123BC77" has become "ABC" and now turns into "A[#\d]{3}BC". This must come before the
        // star is replaced: "*BC" would first grow to "\DBC", and the insertion would split the
        // "\D".
        if (pattern.size() > 1)
            pattern.insert(1, QStringLiteral("[#\\d]{3}"));
        pattern.replace(QLatin1Char('*'), QStringLiteral("\\D"));
        break;
    }
    case NotRegionalNumbers: {
        QString digits;
        for (QChar c : text)
            if (c.isDigit() && digits.size() < 3)
                digits += c;
        // Only the first three digits count: "A123BC77" searches for 123, with up to two more
        // digits or "#" on either side.
        pattern = QString::fromLatin1(Sources::mode2).arg(digits);
        break;
    }
    default:
        break;
    }
    return compile(pattern);
}

} // namespace platerules

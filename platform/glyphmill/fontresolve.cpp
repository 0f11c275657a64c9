/*
 * Asks fontconfig for the best match to a family name and returns the family of the font found,
 * which may differ from the one requested. Without a match the requested name comes back with
 * spaces for underscores.
 */
#include "platform/glyphmill/fontresolve.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {

struct PatternDeleter
{
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

} // namespace

QString resolveFamily(const QString& requested)
{
    QString name = requested;
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    const QByteArray family = name.toUtf8();
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    // FcFontMatch expects both substitutions first: the configured rules, then defaults for unset
    // properties.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* chosen = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &chosen) != FcResultMatch || !chosen)
        return name;
    // The string belongs to match, so it is copied before match is destroyed.
    return QString::fromUtf8(reinterpret_cast<const char*>(chosen));
}

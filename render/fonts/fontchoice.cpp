#include "render/fonts/fontchoice.h"

namespace {

// A candidate that is not larger than the best takes its place when the best departs from the
// request in weight, border, text colour or border colour and the candidate matches it there.
bool matchesBetter(const cFontInfo& candidate, const cFontInfo& best, const cFontInfo& wanted)
{
    return (best.weight != wanted.weight && candidate.weight == wanted.weight) ||
           (best.border != wanted.border && candidate.border == wanted.border) ||
           (best.color != wanted.color && candidate.color == wanted.color) ||
           (best.borderColor != wanted.borderColor && candidate.borderColor == wanted.borderColor);
}

} // namespace

qsizetype chooseFontMap(const QList<cFontInfo>& loaded, const cFontInfo& wanted)
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        const cFontInfo& candidate = loaded.at(i);
        if (candidate.name != wanted.name || candidate.size > wanted.size)
            continue;
        if (best < 0 || candidate.size > loaded.at(best).size ||
            matchesBetter(candidate, loaded.at(best), wanted))
            best = i;
    }
    if (best < 0 && !loaded.isEmpty())
        best = 0;
    return best;
}

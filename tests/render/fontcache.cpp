/*
 * Asks for one font map on the first call and keeps the answer, with what was seen before it, in a
 * static record that later callers share.
 */
#include "tests/render/fontcache.h"

#include "render/fonts/drawfontmap.h"
#include "render/fonts/fontmapgenerator.h"

#include <QDir>

const FontCacheRun& firstFontCacheRun()
{
    static const FontCacheRun run = [] {
        FontCacheRun r;
        r.folder = cFontInfo::makeCacheBasePath(QString());
        // Must be read before Create, which may fill this folder.
        r.wasEmpty = QDir(r.folder).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty();
        r.generatorPath = cFontMapGenerator::defaultProgram();
        cDrawFontMap map;
        r.created = map.Create(cFontInfo(QStringLiteral("Tahoma"), 12, -1, 2, QColor(0xff, 0, 0)));
        return r;
    }();
    return run;
}

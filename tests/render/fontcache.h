#pragma once

#include <QString>

// The font cache of this test process, as the first run of a program leaves it: the first call
// asks for a font map with the cache empty, which generates the built-in set with glyphmill
// into the per-user "FontCache" folder. Later calls return the same answers.
struct FontCacheRun
{
    bool created = false;  // Create's answer
    bool wasEmpty = false; // the folder held no atlas before
    QString folder;
    QString generatorPath;
};
const FontCacheRun& firstFontCacheRun();

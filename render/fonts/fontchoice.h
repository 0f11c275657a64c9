#pragma once

#include "render/drawengine_export.h"
#include "render/fonts/fontinfo.h"

#include <QList>

// The atlas that serves a request among the loaded ones: the largest of the same name not above
// the requested size, ties going to the one that matches weight, then border, then colours;
// without such a name the first loaded atlas. The index into `loaded`, -1 when it is empty.
DRAWENGINE_EXPORT qsizetype chooseFontMap(const QList<cFontInfo>& loaded, const cFontInfo& wanted);

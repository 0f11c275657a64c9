#pragma once

#include "platform/glyphmill/atlasrenderer.h"

#include <QString>

// Writes the atlas picture and its letter table beside each other in `folder`, each first under
// a temporary name and then renamed, so that a reader never finds half a file.
bool writeAtlas(const GlyphAtlas& atlas, const QString& folder, const QString& textForm, QString* error);

#pragma once

#include <QTextStream>

// Offers every configuration of the plug-in word table to each plug-in of the folder in turn and
// writes which ones it accepts. Bricks made on the way are destroyed again.
void reportPlugins(QTextStream& out);

#pragma once

#include <QString>

// The installed family that fontconfig chooses for a requested family name. Names are written
// with "_" in place of spaces ("Courier_New"); families the system lacks come back as their
// configured substitute (a sans-serif for "Tahoma", a monospace for "Courier New").
QString resolveFamily(const QString& requested);

#pragma once

// Installs every translation of the program folder for the system language ("*_<language>.qm").
void installTranslations();

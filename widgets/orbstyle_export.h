#pragma once

#include <QtCore/qglobal.h>

// Every public class of the style and widget library is marked with this; the library itself is
// compiled with hidden visibility, so only what is marked is seen by the programs.
#if defined(ORBSTYLE_LIBRARY)
#define ORBSTYLE_EXPORT Q_DECL_EXPORT
#else
#define ORBSTYLE_EXPORT Q_DECL_IMPORT
#endif

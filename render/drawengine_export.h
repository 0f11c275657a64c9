/*
 * Exports marked symbols when DRAWENGINE_LIBRARY is defined and imports them otherwise.
 */
#pragma once

#include <QtGlobal>

#if defined(DRAWENGINE_LIBRARY)
#define DRAWENGINE_EXPORT Q_DECL_EXPORT
#else
#define DRAWENGINE_EXPORT Q_DECL_IMPORT
#endif

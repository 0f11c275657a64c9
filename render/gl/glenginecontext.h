#pragma once

#include "render/drawengine_export.h"

#include <QMetaType>
#include <QRecursiveMutex>

// What the OpenGL engine hands to the engine controller from `init`: the lock that every engine
// operation holds, so that another thread using the same context can keep drawing out.
struct glengine_ctx
{
    QRecursiveMutex* lock = nullptr;
};
Q_DECLARE_METATYPE(glengine_ctx)

// Registers the record under its name on first use; returns its meta type.
DRAWENGINE_EXPORT QMetaType glEngineContextType();

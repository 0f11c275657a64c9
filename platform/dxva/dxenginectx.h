#pragma once

#include "platform/d3d9/presentparameters.h"

#include <QMetaType>

#include <cstdint>

class QRecursiveMutex;

// "dxengine_ctx": what the Direct3D 9 drawing engine hands over for hardware decoding once its
// device exists, carried as a QVariant in the "HWac" block of a video decoder's configuration.
// A decoder reads only the device and the lock; it takes the lock around every use of the device,
// and relies on the lock being recursive (the GUI thread holds it while it presents or resets
// the device) and on the device living while a decoder is open on it.
struct dxengine_ctx
{
    TD3DPresentParameters params;
    void* d3d = nullptr; // the Direct3D 9 object
    void* dev = nullptr; // the Direct3D 9 device
    QRecursiveMutex* lock = nullptr;
};
Q_DECLARE_METATYPE(dxengine_ctx)

// Registers the meta type under the name "dxengine_ctx" (once per process; later calls return the
// same id). Every module that reads or makes such a variant calls it first.
int RegisterDxEngineCtx();

// The record a variant holds, or null when it holds none.
const dxengine_ctx* DxEngineCtxOf(const QVariant& variant);

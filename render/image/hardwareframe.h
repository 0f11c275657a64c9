#pragma once

#include "render/drawengine_export.h"

#include <QSize>

#include <memory>

// A decoded video frame that stays in the decoder's device memory. An engine never reads its
// pixels: when it draws the frame it asks the frame to copy itself into a target of its own.
class DRAWENGINE_EXPORT cHardwareFrame
{
public:
    virtual ~cHardwareFrame() = default;

    virtual QSize size() const = 0;
    // Fills `target` with the frame: a device surface, or null for the 2D texture bound in the
    // current OpenGL context (already sized to the frame). False when nothing was copied.
    virtual bool copyTo(void* target) const = 0;
};

using cHardwareFramePtr = std::shared_ptr<const cHardwareFrame>;

#pragma once

#include "render/image/drawimg.h"
#include "render/qt/qtengine.h"

// Makes an engine current for a scope. On leaving, the engine it replaced comes back, or, when
// there was none, an engine that lives as long as the process: the current engine can never
// be switched back to none, and must not be left pointing at an engine that is gone.
class ScopedEngine
{
public:
    explicit ScopedEngine(cDrawEngine* engine) : mPrevious(cDrawImg::switchEngine(engine)) {}
    ~ScopedEngine() { cDrawImg::switchEngine(mPrevious ? mPrevious : parked()); }
    ScopedEngine(const ScopedEngine&) = delete;
    ScopedEngine& operator=(const ScopedEngine&) = delete;

private:
    static cDrawEngine* parked()
    {
        static cQTEngine* engine = new cQTEngine;
        return engine;
    }
    cDrawEngine* mPrevious;
};

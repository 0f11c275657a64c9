#pragma once

#include "platform/d3d9/d3d9testhooks.h"
#include "platform/dxva/dxenginectx.h"
#include "render/d3d9/dxengine.h"
#include "render/image/drawscreen.h"
#include "render/image/hardwareframe.h"
#include "tests/render/scopedengine.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <memory>

// A frame on the card whose copy into the engine's target is the test's own.
class TestFrame : public cHardwareFrame
{
public:
    TestFrame(const QSize& size, std::function<void(void*)> copy) : mSize(size), mCopy(std::move(copy)) {}
    QSize size() const override { return mSize; }
    bool copyTo(void* target) const override
    {
        mCopy(target);
        return true;
    }

private:
    QSize mSize;
    std::function<void(void*)> mCopy;
};

// A Direct3D engine on a 64 x 48 host, current for the test, with a clock the test steps and the
// device taken from the context the engine hands over.
class DXEngineTest : public testing::Test
{
protected:
    int64_t now = 100000;
    std::unique_ptr<cDXEngine> engine = std::make_unique<cDXEngine>([this] { return now; });
    ScopedEngine scope{engine.get()};
    QWidget host;
    cDrawScreen screen;
    QList<QVariant> contexts;
    IDirect3DDevice9* device = nullptr;

    void SetUp() override
    {
        d3d9test::clearFaults();
        host.resize(64, 48);
        screen.setWidget(&host);
        QObject::connect(engine.get(), &cDrawEngine::sigAccelerateMe,
                         [this](const QVariant& v) { contexts << v; });
    }
    void TearDown() override { d3d9test::clearFaults(); }

    bool init()
    {
        const bool ok = engine->init(&host);
        if (!contexts.isEmpty())
            device = static_cast<IDirect3DDevice9*>(DxEngineCtxOf(contexts.last())->dev);
        screen.resize(host.size());
        return ok;
    }

    // One frame of the screen; the result of its endUpdate.
    bool frame(const std::function<void()>& draw)
    {
        if (!screen.beginUpdate())
            return false;
        draw();
        return screen.endUpdate();
    }

    QImage front() const { return d3d9test::frontBuffer(device); }
};

#pragma once

#include "tests/support/testenv.h"

#include <QImage>
#include <QWidget>

#include <functional>

// The engine tests run on a private X server (Xvfb with Mesa's software OpenGL) that the test
// program starts for itself before its application object exists: linking xserver.cpp is all it
// takes. A program only listing its tests starts none.
namespace xserver {

// Whether the private server came up (and the application runs on it).
bool running();

// Grabs the widget's window from the screen until `ready` holds for the picture (what the X
// server shows lags behind painting); the last picture grabbed either way.
QImage grabWhen(QWidget& widget, const std::function<bool(const QImage&)>& ready);

// Shows the widget at `size` and waits until the window is exposed.
bool showExposed(QWidget& widget, const QSize& size);

} // namespace xserver

// Skips the test without the private server, and fails it on a CI runner, which must have one.
#define OV_REQUIRE_X_SERVER()                                                                   \
    do {                                                                                        \
        if (!xserver::running()) {                                                              \
            if (ovtest::underCi())                                                              \
                FAIL() << "no private X server (Xvfb)";                                         \
            GTEST_SKIP() << "no private X server (Xvfb)";                                       \
        }                                                                                       \
    } while (0)

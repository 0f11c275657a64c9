#pragma once

#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <QFileInfo>

// Ends a test that needs a piece of the reference data when that piece is missing: a skip that
// names what is missing and where it was looked for, but a failure under continuous integration,
// where a missing data folder means the checkout was set up wrong and its checks would go unrun.
#define OV_REQUIRE_SHARED_DATA(path, what)                                                             \
    do {                                                                                              \
        const QString ovRequiredPath_ = (path);                                                       \
        if (!QFileInfo::exists(ovRequiredPath_)) {                                                    \
            if (ovtest::underCi())                                                                    \
                GTEST_FAIL() << "missing " << (what) << " at " << ovRequiredPath_.toStdString()       \
                             << " (CI=true: the reference data must be present)";                     \
            GTEST_SKIP() << "missing " << (what) << " at " << ovRequiredPath_.toStdString()           \
                         << " (set OV_SHARED_DATA_DIR to the reference data folder)";                 \
        }                                                                                             \
    } while (0)

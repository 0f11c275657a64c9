// Images hand every operation to their engine: their own, else the current one.
#include "tests/render/recordingengine.h"
#include "tests/render/scopedengine.h"

#include "render/fonts/drawfontmap.h"
#include "render/image/drawscreen.h"
#include "render/qt/qtengine.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <functional>

namespace {

TEST(DrawImgEngines, SwitchingReturnsTheEngineItReplaces)
{
    RecordingEngine a;
    RecordingEngine b;
    const ScopedEngine scope(&a);
    EXPECT_EQ(cDrawImg::switchEngine(nullptr), nullptr);
    cDrawImg probe;
    EXPECT_EQ(probe.currentEngine(), &a); // null changed nothing
    EXPECT_EQ(cDrawImg::switchEngine(&b), &a);
    EXPECT_EQ(probe.currentEngine(), &b);
    // An image's own engine wins over the current one.
    cDrawImg own(&a);
    EXPECT_EQ(own.currentEngine(), &a);
}

// Run in a fresh process, where no engine has been made current yet.
int checkWithoutEngine()
{
    cDrawImg img;
    bool ok = img.currentEngine() == nullptr;
    ok = ok && !img.beginUpdate() && !img.endUpdate();
    img.resize(7, 3);
    ok = ok && img.size() == QSize(7, 3);
    img.fillRect(QRect(0, 0, 2, 2), Qt::red);
    img.drawText(QRect(0, 0, 2, 2), 0, QStringLiteral("x"), cDrawFontMap());
    return ok ? 0 : 1;
}

TEST(DrawImgEngines, WithoutAnyEngineNothingHappens)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkWithoutEngine()), ::testing::ExitedWithCode(0), "");
}

TEST(DrawImg, NewImageHasNoSizeAndResizeStoresIt)
{
    RecordingEngine engine;
    cDrawImg img(&engine);
    EXPECT_EQ(img.size(), QSize(-1, -1));
    EXPECT_EQ(img.rect().right(), -2);
    EXPECT_EQ(img.rect().bottom(), -2);
    EXPECT_EQ(img.data(), nullptr);
    img.resize(10, 5);
    EXPECT_EQ(img.size(), QSize(10, 5));
    EXPECT_EQ(img.rect(), QRect(0, 0, 10, 5));
    EXPECT_EQ(engine.calls, QStringList{QStringLiteral("resize 10x5")});
}

TEST(DrawImg, ForwardsEachOperationToItsEngine)
{
    RecordingEngine engine;
    cDrawImg img(&engine);
    cDrawImg src(&engine);
    src.resize(10, 5);
    const QImage picture(3, 2, QImage::Format_ARGB32);
    const cDrawFontMap noFont;
    struct Case
    {
        std::function<void()> call;
        QStringList expected;
    };
    const Case cases[] = {
        {[&] { img.drawImage(QRect(1, 2, 3, 4), src, QRect(0, 1, 2, 2)); },
         QStringList{QStringLiteral("drawImage img (1,2)-(3,5) (0,1)-(1,2)")}},
        // Without a source rectangle the whole source: (0,0)-(9,4) of a 10 x 5 image.
        {[&] { img.drawImage(QRect(0, 0, 20, 10), src); },
         QStringList{QStringLiteral("drawImage img (0,0)-(19,9) (0,0)-(9,4)")}},
        {[&] { img.drawImage(QRect(0, 0, 3, 2), picture, picture.rect()); },
         QStringList{QStringLiteral("drawImage qimage (0,0)-(2,1) (0,0)-(2,1) 3")}},
        {[&] { img.fillRect(QRect(0, 0, 2, 2), QColor(1, 2, 3, 4)); },
         QStringList{QStringLiteral("fillRect (0,0)-(1,1) #04010203")}},
        {[&] { img.drawRect(QRect(5, 5, 1, 1), Qt::green); },
         QStringList{QStringLiteral("drawRect (5,5)-(5,5) #ff00ff00")}},
        {[&] { img.drawGradient(QRect(0, 0, 4, 4), Qt::black, Qt::white); },
         QStringList{QStringLiteral("drawGradient (0,0)-(3,3) #ff000000 #ffffffff")}},
        {[&] { img.drawText(QRect(0, 0, 9, 9), 0x42, QStringLiteral("hi"), noFont); },
         QStringList{QStringLiteral("drawText (0,0)-(8,8) 66 hi")}},
        {[&] { img.beginUpdate(); }, {QStringLiteral("beginUpdate"), QStringLiteral("resize -1x-1")}},
        {[&] { img.endUpdate(); }, QStringList{QStringLiteral("endUpdate")}},
    };
    for (const Case& c : cases) {
        engine.calls.clear();
        c.call();
        EXPECT_EQ(engine.calls, c.expected);
    }
    engine.calls.clear();
    img.update(); // a plain image has nothing to show
    EXPECT_TRUE(engine.calls.isEmpty());
}

TEST(DrawEngineBase, UpdateMakesTheImageCurrentAndSizesItsData)
{
    RecordingEngine engine;
    EXPECT_FALSE(engine.beginUpdate(nullptr));
    EXPECT_FALSE(engine.isActive());
    cDrawImg img(&engine);
    img.resize(4, 3);
    engine.calls.clear();
    ASSERT_TRUE(img.beginUpdate());
    EXPECT_EQ(engine.currentImage(), &img);
    EXPECT_TRUE(engine.isActive());
    EXPECT_EQ(engine.calls, (QStringList{QStringLiteral("beginUpdate"), QStringLiteral("resize 4x3")}));
    cDrawImg other(&engine);
    EXPECT_TRUE(other.endUpdate()); // the argument is not compared
    EXPECT_EQ(engine.currentImage(), nullptr);
    EXPECT_FALSE(engine.isActive());
    EXPECT_TRUE(engine.init(nullptr));
}

TEST(DrawImg, DestructorLetsTheEngineFreeTheData)
{
    RecordingEngine engine;
    {
        cDrawImg img(&engine);
        img.setData(&engine);
        engine.calls.clear();
    }
    EXPECT_EQ(engine.calls, QStringList{QStringLiteral("destroyData data=set")});
}

TEST(DrawScreen, DestroyingTheScreenNeverFreesItsWidget)
{
    {
        RecordingEngine engine;
        QWidget host;
        auto* screen = new cDrawScreen;
        const ScopedEngine scope(&engine);
        screen->setWidget(&host);
        screen->setWidget(nullptr); // ignored
        EXPECT_EQ(screen->widget(), &host);
        screen->setData(&host);
        engine.calls.clear();
        delete screen;
        EXPECT_EQ(engine.calls, QStringList{QStringLiteral("destroyData data=null")});
    }
    // The Qt engine keeps the widget as the screen's data; freeing it would crash here.
    cQTEngine qt;
    const ScopedEngine scope(&qt);
    QPointer<QWidget> host = new QWidget;
    {
        cDrawScreen screen;
        screen.setWidget(host);
        screen.setData(host.data());
    }
    EXPECT_FALSE(host.isNull());
    delete host.data();
}

} // namespace

// The recorded drawing: where rectangles land in the vertex buffer, how they are batched,
// which pictures are blended or filtered, how text is laid out, and what happens to recordings
// when images go.
#include "tests/render/d3d9/dxfixture.h"
#include "tests/render/handatlas.h"

#include "platform/d3d9/d3dx9shader.h"
#include "render/d3d9/dximgdata.h"
#include "render/fonts/drawfontmap.h"
#include "render/image/hardwareframe.h"

#include <QPainter>

namespace {

QImage solid(const QSize& size, QRgb colour)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

TEST_F(DXEngineTest, AFillBecomesSixVerticesOnPixelCentres)
{
    ASSERT_TRUE(init());
    ASSERT_TRUE(frame([&] { screen.fillRect(QRect(QPoint(10, 10), QPoint(19, 19)), Qt::red); }));
    const std::vector<float> v = d3d9test::streamVertices(device, 0, 6);
    // (x, y, z, rhw, u, v) of the two triangles.
    const std::vector<float> expected = {9.5f,  9.5f,  0, 1, 0, 0, 19.5f, 9.5f,  0, 1, 0, 0,
                                         19.5f, 19.5f, 0, 1, 0, 0, 9.5f,  9.5f,  0, 1, 0, 0,
                                         19.5f, 19.5f, 0, 1, 0, 0, 9.5f,  19.5f, 0, 1, 0, 0};
    EXPECT_EQ(v, expected);
    const auto calls = d3d9test::drawCalls(device);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].primitiveCount, 2u);
    const D3DSURFACE_DESC desc = d3d9test::textureDesc(calls[0].texture);
    EXPECT_EQ(QSize(int(desc.Width), int(desc.Height)), QSize(1, 1));
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    const QImage out = front();
    for (int i = 0; i < 30; ++i) {
        const bool inside = i >= 10 && i <= 19;
        ASSERT_EQ(out.pixel(i, 15), inside ? 0xffff0000u : 0xff000000u) << "column " << i;
        ASSERT_EQ(out.pixel(15, i), inside ? 0xffff0000u : 0xff000000u) << "row " << i;
    }
}

TEST_F(DXEngineTest, RectanglesSharingATextureAreOneBatch)
{
    ASSERT_TRUE(init());
    struct Case
    {
        const char* what;
        std::vector<QColor> colours;
        std::vector<UINT> primitives;
    } cases[] = {
        {"same colour twice", {Qt::red, Qt::red}, {4}},
        {"red, green, red", {Qt::red, Qt::green, Qt::red}, {2, 2, 2}},
        {"an outline", {}, {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(frame([&] {
            for (size_t i = 0; i < c.colours.size(); ++i)
                screen.fillRect(QRect(int(i) * 10, 0, 8, 8), c.colours[i]);
            if (c.colours.empty())
                screen.drawRect(QRect(2, 2, 20, 10), Qt::yellow);
        }));
        std::vector<UINT> primitives;
        UINT next = 0;
        for (const auto& call : d3d9test::drawCalls(device)) {
            EXPECT_EQ(call.startVertex, next);
            next += 3 * call.primitiveCount;
            primitives.push_back(call.primitiveCount);
        }
        EXPECT_EQ(primitives, c.primitives);
    }
}

TEST_F(DXEngineTest, PicturesUpTo32PixelsHighAreBlended)
{
    ASSERT_TRUE(init());
    const QImage halfRed = solid(QSize(4, 4), qRgba(255, 0, 0, 128));
    for (const int height : {32, 33}) {
        SCOPED_TRACE(height);
        cDrawImg picture;
        picture.resize(4, 4);
        ASSERT_TRUE(picture.beginUpdate());
        picture.drawImage(QRect(0, 0, 40, height), halfRed, halfRed.rect());
        picture.endUpdate();
        ASSERT_TRUE(frame([&] {
            screen.fillRect(QRect(0, 0, 64, 48), Qt::white);
            screen.drawImage(QRect(0, 0, 40, height), picture);
        }));
        const auto calls = d3d9test::drawCalls(device);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1].blend, height <= 32);
        // Blended: half red over white; opaque: the picture's colour as it is.
        EXPECT_EQ(front().pixel(20, 10), height <= 32 ? qRgb(255, 127, 127) : qRgb(255, 0, 0));
    }
}

TEST_F(DXEngineTest, LettersWithABorderAdvanceByTheirWidthAndOneBorder)
{
    ASSERT_TRUE(init());
    const HandAtlas atlas({{'a', 5, 10, 0xffff0000u}, {'b', 7, 12, 0xff00ff00u}, {'c', 3, 8, 0xff0000ffu}}, 1);
    struct Case
    {
        int flags;
        QPoint origin; // of the text: the first letter's left, the letters' top
    } cases[] = {
        {Qt::AlignLeft | Qt::AlignTop, {20, 5}},
        // The text is 5 + 1 + 7 + 1 + 3 + 1 = 18 wide and 12 high.
        {Qt::AlignRight | Qt::AlignBottom, {59 - 18, 44 - 12}},
        {Qt::AlignHCenter | Qt::AlignVCenter, {20 + 40 / 2 - 18 / 2, 5 + 40 / 2 - 12 / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::vector<cDXCommand> commands;
        ASSERT_TRUE(frame([&] {
            screen.drawText(QRect(QPoint(20, 5), QPoint(59, 44)), c.flags, QStringLiteral("abc"), atlas);
            commands = engine->commandsOf(&screen);
        }));
        ASSERT_EQ(commands.size(), 3u);
        const int lefts[] = {c.origin.x(), c.origin.x() + 5 + 1, c.origin.x() + 5 + 7 + 2};
        const int widths[] = {5, 7, 3};
        const int heights[] = {10, 12, 8};
        for (int i = 0; i < 3; ++i) {
            const QRect letter = atlas.LetterRect(uchar("abc"[i]));
            EXPECT_EQ(commands[i].destination, QRectF(lefts[i], c.origin.y(), widths[i] + 4, heights[i] + 4)) << i;
            EXPECT_EQ(commands[i].sourceRect, QRectF(letter.left() - 1, letter.top() - 1, widths[i] + 4, heights[i] + 4))
                << i;
            EXPECT_EQ(commands[i].source, commands[0].source); // one atlas image
        }
        // One texture: the three letters are one batch.
        ASSERT_EQ(d3d9test::drawCalls(device).size(), 1u);
        EXPECT_EQ(d3d9test::drawCalls(device)[0].primitiveCount, 6u);
    }
}

TEST_F(DXEngineTest, WithoutAnAtlasTextIsDrawnWithAPlainFont)
{
    ASSERT_TRUE(init());
    const cDrawFontMap none; // no atlas could be had
    const QRect line(2, 2, 60, 20);
    std::vector<cDXCommand> first, second;
    ASSERT_TRUE(frame([&] {
        screen.drawText(line, Qt::AlignLeft, QStringLiteral("Ж12"), none);
        first = engine->commandsOf(&screen);
    }));
    int lit = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x)
            lit += qGray(front().pixel(x, y)) > 128;
    EXPECT_GT(lit, 10);
    ASSERT_TRUE(frame([&] {
        screen.drawText(line, Qt::AlignLeft, QStringLiteral("Ж12"), none);
        second = engine->commandsOf(&screen);
    }));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].source, second[0].source); // the picture is made once
    // Ever new texts keep a bounded number of pictures; the oldest leave the recording with them.
    ASSERT_TRUE(frame([&] {
        for (int i = 0; i < cDXEngine::kMaxTextImages + 10; ++i)
            screen.drawText(line, Qt::AlignLeft, QString::number(i), none);
        EXPECT_EQ(engine->commandsOf(&screen).size(), size_t(cDXEngine::kMaxTextImages));
    }));
}

TEST_F(DXEngineTest, TheDeinterlaceFilterIsChosenForEachPicture)
{
    ASSERT_TRUE(init());
    cDrawImg video;
    video.resize(32, 24);
    struct Case
    {
        QSize frame;
        bool filtered;
    } cases[] = {{{704, 576}, true}, {{720, 576}, false}, {{960, 576}, true}, {{704, 480}, false}};
    // One image receives the frames one after another: each picture decides for itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.width() * 10000 + c.frame.height());
        const QImage picture = solid(c.frame, 0xff808080u);
        ASSERT_TRUE(video.beginUpdate());
        video.drawImage(QRect(0, 0, 32, 24), picture, picture.rect());
        video.endUpdate();
        ASSERT_TRUE(frame([&] { screen.drawImage(QRect(0, 0, 32, 24), video); }));
        const auto calls = d3d9test::drawCalls(device);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].shader != nullptr, c.filtered);
        if (c.filtered) // the program knows the texture's size
            EXPECT_EQ(QSizeF(calls[0].constants[0], calls[0].constants[1]), QSizeF(c.frame));
    }
}

TEST_F(DXEngineTest, APictureDiscardsEarlierDrawingOfItsImageButNotLater)
{
    ASSERT_TRUE(init());
    const QImage blue = solid(QSize(8, 8), 0xff0000ffu);
    cDrawImg img;
    img.resize(8, 8);
    ASSERT_TRUE(img.beginUpdate());
    img.fillRect(QRect(0, 0, 40, 40), Qt::red); // discarded by the picture
    img.drawImage(QRect(0, 0, 40, 40), blue, blue.rect());
    img.fillRect(QRect(0, 0, 10, 10), Qt::green); // over the picture
    img.endUpdate();
    ASSERT_TRUE(frame([&] { screen.drawImage(QRect(0, 0, 40, 40), img); }));
    EXPECT_EQ(front().pixel(5, 5), QColor(Qt::green).rgb());
    EXPECT_EQ(front().pixel(30, 30), 0xff0000ffu);
    EXPECT_EQ(d3d9test::drawCalls(device).size(), 2u);
}

TEST_F(DXEngineTest, AnImageDrawnTwiceIsEmittedAtBothPlaces)
{
    ASSERT_TRUE(init());
    cDrawImg img;
    img.resize(10, 10);
    ASSERT_TRUE(img.beginUpdate());
    img.fillRect(QRect(2, 3, 4, 4), Qt::red);
    img.endUpdate();
    ASSERT_TRUE(frame([&] {
        screen.drawImage(QRect(0, 0, 10, 10), img);
        screen.drawImage(QRect(30, 20, 10, 10), img);
    }));
    const std::vector<float> v = d3d9test::streamVertices(device, 0, 12);
    ASSERT_EQ(v.size(), 72u);
    EXPECT_EQ(QPointF(v[0], v[1]), QPointF(2 - 0.5, 3 - 0.5));
    EXPECT_EQ(QPointF(v[36], v[37]), QPointF(32 - 0.5, 23 - 0.5));
    EXPECT_EQ(front().pixel(33, 24), 0xffff0000u);
}

TEST_F(DXEngineTest, ADestroyedImageLeavesEveryRecordingThatDrewIt)
{
    ASSERT_TRUE(init());
    cDrawImg panel; // drawn every frame without being updated again
    panel.resize(20, 20);
    {
        cDrawImg inner;
        inner.resize(4, 4);
        ASSERT_TRUE(inner.beginUpdate());
        inner.fillRect(QRect(0, 0, 4, 4), Qt::red);
        inner.endUpdate();
        ASSERT_TRUE(panel.beginUpdate());
        panel.fillRect(QRect(0, 0, 4, 4), Qt::green);
        panel.drawImage(QRect(8, 8, 4, 4), inner);
        panel.endUpdate();
        ASSERT_TRUE(frame([&] { screen.drawImage(QRect(0, 0, 20, 20), panel); }));
        EXPECT_EQ(front().pixel(9, 9), 0xffff0000u);
    }
    EXPECT_EQ(engine->commandsOf(&panel).size(), 1u);
    ASSERT_TRUE(frame([&] { screen.drawImage(QRect(0, 0, 20, 20), panel); }));
    EXPECT_EQ(front().pixel(9, 9), 0xff000000u);
    EXPECT_EQ(front().pixel(1, 1), QColor(Qt::green).rgb());
}

TEST_F(DXEngineTest, AnImageUpdatedInsideTheScreensUpdateEndsItUnrendered)
{
    ASSERT_TRUE(init());
    cDrawImg img;
    img.resize(4, 4);
    struct Case
    {
        const char* what;
        std::function<void()> inside;
        int presents;
    } cases[] = {
        {"nothing nested", [] {}, 1},
        {"an image begun and ended", [&] { img.beginUpdate(); img.endUpdate(); }, 0},
        {"the screen begun again", [&] { screen.beginUpdate(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = d3d9test::presentCount(device);
        EXPECT_TRUE(frame([&] {
            screen.fillRect(QRect(0, 0, 8, 8), Qt::red);
            c.inside();
        }));
        EXPECT_EQ(d3d9test::presentCount(device) - before, c.presents);
    }
}

TEST_F(DXEngineTest, AScreenDestroyedMakesWayForTheNextOne)
{
    ASSERT_TRUE(init());
    {
        cDrawScreen first;
        first.setWidget(&host);
        first.resize(host.size());
        ASSERT_TRUE(first.beginUpdate());
        first.fillRect(QRect(0, 0, 8, 8), Qt::red);
        ASSERT_TRUE(first.endUpdate());
        EXPECT_EQ(d3d9test::presentCount(device), 1);
    }
    // The fixture's screen begins after the first is gone: it is now the one rendered.
    ASSERT_TRUE(frame([&] { screen.fillRect(QRect(0, 0, 8, 8), Qt::green); }));
    EXPECT_EQ(d3d9test::presentCount(device), 2);
    EXPECT_EQ(front().pixel(4, 4), QColor(Qt::green).rgb());
}

TEST_F(DXEngineTest, AnImageOutlivingTheEngineKeepsNoRecordOfIt)
{
    ASSERT_TRUE(init());
    cDrawImg img;
    img.resize(4, 4);
    ASSERT_TRUE(img.beginUpdate());
    img.fillRect(QRect(0, 0, 4, 4), Qt::red);
    img.endUpdate();
    ASSERT_TRUE(img.data());
    ASSERT_TRUE(frame([&] { screen.drawImage(QRect(0, 0, 4, 4), img); }));
    static cQTEngine next; // the images go on under another engine
    cDrawImg::switchEngine(&next);
    engine = nullptr;
    EXPECT_EQ(img.data(), nullptr);
    EXPECT_EQ(screen.data(), nullptr);
}

TEST_F(DXEngineTest, AHardwareFrameIsCopiedIntoARenderTargetOfItsSize)
{
    ASSERT_TRUE(init());
    D3DSURFACE_DESC target;
    const cHardwareFramePtr hw = std::make_shared<const TestFrame>(QSize(8, 4), [&](void* surface) {
        auto* s = static_cast<IDirect3DSurface9*>(surface);
        s->GetDesc(&target);
        D3DLOCKED_RECT r;
        s->LockRect(&r, nullptr, 0);
        for (int i = 0; i < 32; ++i)
            static_cast<uint32_t*>(r.pBits)[i] = i % 8 < 4 ? 0x00ffff00u : 0x0000ffffu;
        s->UnlockRect();
    });
    cDrawImg video;
    video.resize(8, 4);
    ASSERT_TRUE(video.beginUpdate());
    video.drawImage(QRect(0, 0, 16, 8), hw, QRect(0, 0, 8, 4));
    video.endUpdate();
    ASSERT_TRUE(frame([&] { screen.drawImage(QRect(0, 0, 16, 8), video); }));
    EXPECT_EQ(target.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(target.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(target.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(QSize(int(target.Width), int(target.Height)), QSize(8, 4));
    EXPECT_EQ(front().pixel(2, 4), 0xffffff00u); // no alpha on the frame: opaque
    EXPECT_EQ(front().pixel(13, 4), 0xff00ffffu);
}

TEST_F(DXEngineTest, AOneBitPictureIsAnOrdinaryPicture)
{
    ASSERT_TRUE(init());
    // Its first bytes are no function to call: the picture is drawn as the black and white it is.
    QImage mono(8, 2, QImage::Format_Mono);
    mono.setColorTable({0xff000000u, 0xffffffffu});
    mono.fill(0);
    for (int x = 4; x < 8; ++x)
        mono.setPixel(x, 0, 1), mono.setPixel(x, 1, 1);
    cDrawImg img;
    img.resize(8, 2);
    ASSERT_TRUE(img.beginUpdate());
    img.drawImage(QRect(0, 0, 8, 40), mono, mono.rect());
    img.endUpdate();
    ASSERT_TRUE(frame([&] {
        screen.fillRect(QRect(0, 0, 64, 48), Qt::red);
        screen.drawImage(QRect(0, 0, 8, 40), img);
    }));
    EXPECT_EQ(front().pixel(1, 20), 0xff000000u);
    EXPECT_EQ(front().pixel(6, 20), 0xffffffffu);
}

TEST_F(DXEngineTest, AGradientIsDotsOfTheCentreColourOverWhatLiesBelow)
{
    ASSERT_TRUE(init());
    cDrawImg panel;
    panel.resize(8, 8);
    ASSERT_TRUE(panel.beginUpdate());
    panel.drawGradient(QRect(0, 0, 8, 8), Qt::black, Qt::white);
    panel.endUpdate();
    ASSERT_TRUE(frame([&] {
        screen.fillRect(QRect(0, 0, 64, 48), Qt::red);
        screen.drawImage(QRect(0, 0, 8, 8), panel);
    }));
    ASSERT_EQ(d3d9test::drawCalls(device).size(), 2u);
    EXPECT_TRUE(d3d9test::drawCalls(device)[1].shader);
    const QImage out = front();
    EXPECT_EQ(out.pixel(4, 4), 0xffff0000u);              // between the dots: the fill shows
    EXPECT_EQ(out.pixel(4, 3), qRgb(223, 223, 223));       // a dot near the centre: k = 7/8
    EXPECT_EQ(out.pixel(0, 1), qRgb(32, 32, 32));          // a dot at the edge: k = 1/8
}

} // namespace

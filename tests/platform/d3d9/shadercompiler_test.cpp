// The shader compiler builds this system's two pixel programs, however they are spaced, and
// refuses every other text with a message.
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3dx9shader.h"
#include "platform/d3d9/pixelprograms.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <string>

namespace {

struct Compiled
{
    HRESULT hr = E_FAIL;
    std::string error;
    d3d9sw::PixelProgram program = nullptr;
};

Compiled compile(const std::string& text, const char* profile = "ps_2_0", const char* entry = "main")
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    Compiled out;
    out.hr = D3DXCompileShader(text.data(), UINT(text.size()), nullptr, nullptr, entry, profile, 0, &code, &errors,
                               nullptr);
    if (code) {
        out.program = d3d9sw::programOf(static_cast<const uint32_t*>(code->GetBufferPointer()));
        code->Release();
    }
    if (errors) {
        out.error = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return out;
}

TEST(D3DXCompileShader, BuildsTheTwoProgramsAndNothingElse)
{
    std::string respaced = QString::fromLatin1(kDeinterlacePixelProgram)
                               .replace(QLatin1String("\n"), QLatin1String("\r\n   "))
                               .prepend(QLatin1String("// the line filter\n"))
                               .toStdString();
    struct Case
    {
        std::string text;
        bool builds;
    } cases[] = {
        {kDeinterlacePixelProgram, true},
        {kGradientDotsPixelProgram, true},
        {respaced, true},
        {std::string(kDeinterlacePixelProgram).replace(std::string(kDeinterlacePixelProgram).find("/ 4"), 3, "/ 3"),
         false},
        {"float4 main() : COLOR { return 1; }", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Compiled out = compile(c.text);
        EXPECT_EQ(SUCCEEDED(out.hr), c.builds);
        EXPECT_EQ(out.program != nullptr, c.builds);
        EXPECT_EQ(out.error.empty(), c.builds) << out.error;
    }
}

TEST(D3DXCompileShader, OtherProfilesAndEntriesFail)
{
    EXPECT_TRUE(FAILED(compile(kDeinterlacePixelProgram, "ps_3_0").hr));
    EXPECT_NE(compile(kDeinterlacePixelProgram, "ps_3_0").error.find("profile"), std::string::npos);
    EXPECT_TRUE(FAILED(compile(kDeinterlacePixelProgram, "ps_2_0", "start").hr));
}

TEST(D3DXPrograms, DeinterlaceBlendsANeighbourRowAboveAndBelow)
{
    // Rows 0, 255, 0, 255: each row becomes (2 x itself + both neighbours) / 4.
    uint32_t rows[4] = {0xff000000u, 0xffffffffu, 0xff000000u, 0xffffffffu};
    const d3d9sw::PixelPlane texture{rows, 1, 4, 1, true};
    const float c0[4] = {1, 4, 0, 0};
    const d3d9sw::PixelProgram program = compile(kDeinterlacePixelProgram).program;
    ASSERT_TRUE(program);
    EXPECT_EQ(program(texture, 0.5f, 0.375f, c0), 0xff808080u); // row 1: (2 x 255 + 0 + 0) / 4
    EXPECT_EQ(program(texture, 0.5f, 0.625f, c0), 0xff808080u); // row 2: (0 + 255 + 255) / 4
    EXPECT_EQ(program(texture, 0.5f, 0.125f, c0), 0xff808080u); // row 0: its row above wraps to row 3
}

TEST(D3DXPrograms, GradientDotsLightEverySecondPixelTowardTheCentre)
{
    uint32_t white = 0xffffffffu;
    const d3d9sw::PixelPlane texture{&white, 1, 1, 1, true};
    const float c0[4] = {8, 8, 0, 0};
    const d3d9sw::PixelProgram program = compile(kGradientDotsPixelProgram).program;
    ASSERT_TRUE(program);
    // Pixel centres of an 8 x 8 rectangle: (i + 0.5) / 8.
    auto at = [&](int x, int y) { return program(texture, (x + 0.5f) / 8, (y + 0.5f) / 8, c0); };
    EXPECT_EQ(at(3, 3), 0u);          // an odd column: fmod(3.5, 2) is not below 1
    EXPECT_EQ(at(4, 3), 0xffdfdfdfu); // a dot near the centre: k = 7/8
    EXPECT_EQ(at(4, 4), 0u);          // every second row stays transparent
    EXPECT_EQ(at(0, 1), 0xff202020u); // a dot at the edge: k = 1/8
}

} // namespace

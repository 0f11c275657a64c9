/*
 * Stands in for a shader compiler by recognising program texts instead of translating them.
 * D3DXCompileShader checks the profile and entry point, normalises the source and compares it with
 * the two known texts. A match yields a buffer of three tokens carrying the program's id, which
 * the device's CreatePixelShader takes; anything else yields a message in the error buffer.
 */
#include "platform/d3d9/d3dx9shader.h"

#include "platform/d3d9/pixelprograms.h"

#include <cstring>
#include <string>
#include <vector>

// The centre row counts double: a row of value 100 between two rows of 0 comes out as (2 * 100 + 0
// + 0) / 4 = 50.
const char kDeinterlacePixelProgram[] = R"(sampler2D s0 : register(s0);
float4 c0 : register(c0);

float4 main(float2 uv : TEXCOORD0) : COLOR
{
    float2 row = float2(0, 1.0 / c0.y);
    return (2 * tex2D(s0, uv) + tex2D(s0, uv - row) + tex2D(s0, uv + row)) / 4;
}
)";

// The factor k is 1 at the centre and 0 at the edges; at uv (0.25, 0.5) it is min(1, 0.5) = 0.5.
// Changing more than comments or spacing here also changes which source the compiler accepts.
const char kGradientDotsPixelProgram[] = R"(sampler2D s0 : register(s0);
float4 c0 : register(c0);

float4 main(float2 uv : TEXCOORD0) : COLOR
{
    float k = min(1 - 2 * abs(0.5 - uv.y), 1 - 2 * abs(0.5 - uv.x));
    if (fmod(c0.y * uv.y, 2) > 1 && fmod(c0.x * uv.x, 2) < 1)
        return tex2D(s0, uv) * float4(k, k, k, 1);
    return float4(0, 0, 0, 0);
}
)";

namespace {

// Starts with one reference, which belongs to the caller that receives it.
class CBuffer : public ID3DXBuffer
{
public:
    explicit CBuffer(std::vector<char> bytes) : mBytes(std::move(bytes)) {}
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override
    {
        const ULONG left = --mRefs;
        if (left == 0)
            delete this;
        return left;
    }
    void* GetBufferPointer() override { return mBytes.data(); }
    DWORD GetBufferSize() override { return DWORD(mBytes.size()); }

private:
    std::vector<char> mBytes;
    ULONG mRefs = 1;
};

// The text without comments, its white space folded into single blanks.
std::string normalised(const char* text, size_t length)
{
    std::string out;
    bool blank = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '/' && i + 1 < length && text[i + 1] == '/') {
            // Stops on the newline, which the outer loop then steps over; the blank set below
            // stands for the whole comment.
            while (i < length && text[i] != '\n')
                ++i;
            blank = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = true;
            continue;
        }
        // A blank is written just before the next character, so none appears at the start or end:
        // "a  b " becomes "a b".
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

void fail(ID3DXBuffer** errors, const std::string& message)
{
    if (!errors)
        return;
    std::vector<char> bytes(message.begin(), message.end());
    bytes.push_back('\0');
    *errors = new CBuffer(std::move(bytes));
}

} // namespace

HRESULT D3DXCompileShader(const char* source, UINT length, const D3DXMACRO*, ID3DXInclude*, const char* entry,
                          const char* profile, DWORD, ID3DXBuffer** code, ID3DXBuffer** errors, ID3DXConstantTable**)
{
    // Cleared before any check, so that a failed call leaves no stale pointer for the caller to
    // release.
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    if (!source || !code) {
        fail(errors, "error X3000: no source");
        return D3DERR_INVALIDCALL;
    }
    if (!profile || std::strcmp(profile, "ps_2_0") != 0) {
        fail(errors, std::string("error X3523: unsupported profile ") + (profile ? profile : "(null)"));
        return E_FAIL;
    }
    if (!entry || std::strcmp(entry, "main") != 0) {
        fail(errors, std::string("error X3501: entrypoint not found: ") + (entry ? entry : "(null)"));
        return E_FAIL;
    }
    const std::string text = normalised(source, length);
    d3d9sw::ProgramId id = d3d9sw::ProgramId::None;
    // The - 1 leaves out the terminating zero, which would otherwise count as a character and
    // spoil the match.
    if (text == normalised(kDeinterlacePixelProgram, sizeof kDeinterlacePixelProgram - 1))
        id = d3d9sw::ProgramId::Deinterlace;
    else if (text == normalised(kGradientDotsPixelProgram, sizeof kGradientDotsPixelProgram - 1))
        id = d3d9sw::ProgramId::GradientDots;
    if (id == d3d9sw::ProgramId::None) {
        fail(errors, "error X3000: this compiler builds only the deinterlace and gradient-dots programs");
        return E_FAIL;
    }
    const DWORD tokens[] = {d3d9sw::kPixelShader20Token, DWORD(id), d3d9sw::kEndToken};
    std::vector<char> bytes(sizeof tokens);
    std::memcpy(bytes.data(), tokens, sizeof tokens);
    *code = new CBuffer(std::move(bytes));
    return D3D_OK;
}

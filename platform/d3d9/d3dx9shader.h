#pragma once

// The shader compiler. It builds the two pixel programs of this system (the texts below); any
// other text fails with an error message in the error buffer.

#include "platform/d3d9/d3d9.h"

class ID3DXBuffer : public IUnknown
{
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

class ID3DXConstantTable;
struct D3DXMACRO;
class ID3DXInclude;

// `code` receives the program's tokens for CreatePixelShader; on failure `errors` (when given)
// receives a zero-terminated message.
HRESULT D3DXCompileShader(const char* source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include,
                          const char* entry, const char* profile, DWORD flags, ID3DXBuffer** code,
                          ID3DXBuffer** errors, ID3DXConstantTable** constants);

// Each output pixel is a vertical 1/4, 1/2, 1/4 filter over adjacent rows of the texture;
// register c0 holds the texture width and height.
extern const char kDeinterlacePixelProgram[];
// Dots on every second pixel of every second row, darkening toward the rectangle's edges, the
// rest transparent; register c0 holds the texture width and height.
extern const char kGradientDotsPixelProgram[];

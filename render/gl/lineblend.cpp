/*
 * Builds and runs a small shader program that softens a picture vertically by mixing neighbouring
 * rows. `build` looks up the entry points, compiles and links; a nonzero mProgram is the sign of
 * success that `use` and `stop` test, so without it both do nothing and drawing stays on the fixed
 * pipeline. The calls need the building context to be current, and drawing goes between `use` and
 * `stop`.
 */
#include "render/gl/lineblend.h"

#include <QOpenGLContext>

#include <utility>

#include <GL/gl.h>

#ifndef GL_FRAGMENT_SHADER
#define GL_FRAGMENT_SHADER 0x8B30
#define GL_VERTEX_SHADER 0x8B31
#define GL_COMPILE_STATUS 0x8B81
#define GL_LINK_STATUS 0x8B82
#endif

namespace {

// The built-in matrix keeps a quad at the place the fixed pipeline would give it, so model-view
// nesting holds with or without the program.
const char kVertexSource[] = R"(varying vec2 texture_coordinate;
void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    texture_coordinate = vec2(gl_MultiTexCoord0);
}
)";

// The weights add up to 1, so an even area keeps its colour, while a row of 200 between two rows
// of 0 becomes 100. The sampler is not set from the code, so it stays at 0, the first texture
// unit.
const char kFragmentSource[] = R"(varying vec2 texture_coordinate;
uniform sampler2D my_color_texture;
uniform float one_per_height;
void main()
{
    vec2 step = vec2(0.0, one_per_height);
    gl_FragColor = 0.25 * texture2D(my_color_texture, texture_coordinate - step)
                 + 0.5 * texture2D(my_color_texture, texture_coordinate)
                 + 0.25 * texture2D(my_color_texture, texture_coordinate + step);
}
)";

template <typename F>
bool resolve(QOpenGLContext* context, F& function, const char* name)
{
    function = reinterpret_cast<F>(context->getProcAddress(name));
    return function != nullptr;
}

} // namespace

bool cGLLineBlend::appliesTo(int width, int height)
{
    return height == 576 && (width == 704 || width == 960);
}

bool cGLLineBlend::build(QOpenGLContext* context)
{
    release(false);
    if (!context)
        return false;
    bool all = resolve(context, mCreateShader, "glCreateShader");
    // The lookup stands left of `&&` so that it runs even after an earlier one failed.
    all = resolve(context, mShaderSource, "glShaderSource") && all;
    all = resolve(context, mCompileShader, "glCompileShader") && all;
    all = resolve(context, mCreateProgram, "glCreateProgram") && all;
    all = resolve(context, mAttachShader, "glAttachShader") && all;
    all = resolve(context, mLinkProgram, "glLinkProgram") && all;
    all = resolve(context, mUseProgram, "glUseProgram") && all;
    all = resolve(context, mUniform1f, "glUniform1f") && all;
    all = resolve(context, mGetUniformLocation, "glGetUniformLocation") && all;
    if (!all)
        return false;
    // Checking the build and deleting are not needed to draw; they are used when there.
    resolve(context, mGetShaderiv, "glGetShaderiv");
    resolve(context, mGetProgramiv, "glGetProgramiv");
    resolve(context, mDeleteShader, "glDeleteShader");
    resolve(context, mDeleteProgram, "glDeleteProgram");

    auto compile = [this](GLenum kind, const char* source) {
        const GLuint shader = mCreateShader(kind);
        mShaderSource(shader, 1, &source, nullptr);
        mCompileShader(shader);
        // Without the status query this 1 stands, and the compile counts as good.
        GLint ok = 1;
        if (mGetShaderiv)
            mGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        return std::pair<GLuint, bool>(shader, ok != 0);
    };
    const auto vertex = compile(GL_VERTEX_SHADER, kVertexSource);
    const auto fragment = compile(GL_FRAGMENT_SHADER, kFragmentSource);
    mVertex = vertex.first;
    mFragment = fragment.first;
    mProgram = mCreateProgram();
    mAttachShader(mProgram, mVertex);
    mAttachShader(mProgram, mFragment);
    mLinkProgram(mProgram);
    GLint linked = 1;
    if (mGetProgramiv)
        mGetProgramiv(mProgram, GL_LINK_STATUS, &linked);
    if (!vertex.second || !fragment.second || !linked || !mProgram) {
        release(false);
        return false;
    }
    return true;
}

void cGLLineBlend::use(float onePerHeight)
{
    if (!mProgram)
        return;
    mUseProgram(mProgram);
    // glUniform1f writes to the program in use, so the program must be made current first.
    mUniform1f(mGetUniformLocation(mProgram, "one_per_height"), onePerHeight);
}

void cGLLineBlend::stop()
{
    if (mProgram)
        mUseProgram(0);
}

void cGLLineBlend::release(bool contextGone)
{
    if (!contextGone) {
        if (mDeleteProgram && mProgram)
            mDeleteProgram(mProgram);
        if (mDeleteShader) {
            if (mVertex)
                mDeleteShader(mVertex);
            if (mFragment)
                mDeleteShader(mFragment);
        }
    }
    // Zeroed names keep a second call from deleting anything twice.
    mProgram = mVertex = mFragment = 0;
}

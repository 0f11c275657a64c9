#pragma once

class QOpenGLContext;

// The fragment program that blends each row of a standard-definition frame with the rows above
// and below it (1/4, 1/2, 1/4). Its OpenGL 2.0 entry points are looked up through the context;
// without all of them, or when the shaders do not compile and link, it is not built and frames
// are drawn unfiltered.
class cGLLineBlend
{
public:
    // Builds the program in `context`, which must be current.
    bool build(QOpenGLContext* context);
    bool isBuilt() const { return mProgram != 0; }
    // Uses the program with `onePerHeight`, the texture distance between two rows on screen.
    void use(float onePerHeight);
    void stop();
    // Deletes the program (context current), or forgets it when the context is gone.
    void release(bool contextGone);

    // Only 704 x 576 and 960 x 576 frames are filtered.
    static bool appliesTo(int width, int height);

private:
    using GLuint = unsigned int;
    using GLint = int;
    using GLenum = unsigned int;
    using GLsizei = int;
    using GLchar = char;
    using GLfloat = float;

    GLuint (*mCreateShader)(GLenum) = nullptr;
    void (*mShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*) = nullptr;
    void (*mCompileShader)(GLuint) = nullptr;
    GLuint (*mCreateProgram)() = nullptr;
    void (*mAttachShader)(GLuint, GLuint) = nullptr;
    void (*mLinkProgram)(GLuint) = nullptr;
    void (*mUseProgram)(GLuint) = nullptr;
    void (*mUniform1f)(GLint, GLfloat) = nullptr;
    GLint (*mGetUniformLocation)(GLuint, const GLchar*) = nullptr;
    void (*mGetShaderiv)(GLuint, GLenum, GLint*) = nullptr;
    void (*mGetProgramiv)(GLuint, GLenum, GLint*) = nullptr;
    void (*mDeleteShader)(GLuint) = nullptr;
    void (*mDeleteProgram)(GLuint) = nullptr;

    GLuint mProgram = 0;
    GLuint mVertex = 0;
    GLuint mFragment = 0;
};

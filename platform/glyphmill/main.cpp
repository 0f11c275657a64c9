// glyphmill <font key> <cache folder>
// Renders the 256 letters of a font key into "<folder>/<key>.png" and
// their rectangles into "<folder>/<key>.rects", reporting progress on standard output
// as 32-bit big-endian integers that end with 100 once both files are in place.
#include "platform/glyphmill/atlasformat.h"
#include "platform/glyphmill/atlasrenderer.h"
#include "platform/glyphmill/atlaswriter.h"
#include "platform/glyphmill/fontresolve.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

namespace {

enum ExitCode
{
    Done = 0,
    BadArguments = 1,
    WriteFailed = 2,
};

class ProgressOut
{
public:
    ProgressOut()
    {
        mFile.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
        mStream.setDevice(&mFile);
        mStream.setByteOrder(QDataStream::BigEndian);
    }
    void report(int value)
    {
        if (value == mLast)
            return;
        mLast = value;
        mStream << qint32(value);
    }

private:
    QFile mFile;
    QDataStream mStream;
    int mLast = -1;
};

} // namespace

int main(int argc, char** argv)
{
    // A generator draws into pictures only; it never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    glyphatlas::FontKey key;
    if (args.size() != 3 || !glyphatlas::parseKey(args.at(1), &key)) {
        std::fprintf(stderr, "usage: glyphmill <name_size_weight_border_textrgba_borderrgba> <folder>\n");
        return BadArguments;
    }
    const QString folder = args.at(2);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "glyphmill: cannot create %s\n", qPrintable(folder));
        return WriteFailed;
    }
    ProgressOut progress;
    progress.report(0);
    const QString family = resolveFamily(key.name);
    const GlyphAtlas atlas = renderAtlas(key, family, [&](int v) { progress.report(v); });
    const QString textForm = glyphatlas::keyText(key);
    QString error;
    if (!writeAtlas(atlas, folder, textForm, &error)) {
        std::fprintf(stderr, "glyphmill: %s\n", qPrintable(error));
        return WriteFailed;
    }
    progress.report(glyphatlas::kProgressDone);
    return Done;
}

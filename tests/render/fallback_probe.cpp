// A program without glyphmill beside it and with an empty font cache: asking for a font map must
// neither stop the program nor hang; text is then drawn with a plain font.
// render_fallback_probe <output.png> <empty settings folder>; exits 0 when the map stayed empty and the
// picture was saved.
#include "render/fonts/drawfontmap.h"
#include "render/image/drawimg.h"
#include "render/qt/qtengine.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 3;
    qputenv("XDG_CONFIG_HOME", argv[2]);
    QApplication app(argc, argv);
    cDrawFontMap map;
    const bool created = map.Create(cFontInfo(QStringLiteral("Tahoma"), 23, -1, 2, QColor(0xff, 0, 0)));
    // A second map does not start the generators again.
    cDrawFontMap second;
    const bool again = second.Create(cFontInfo(QStringLiteral("System"), 10, 75, 1));
    if (created || again || map.isLoaded())
        return 2;
    cQTEngine engine;
    cDrawImg::switchEngine(&engine);
    {
        cDrawImg img;
        img.resize(200, 40);
        if (!img.beginUpdate())
            return 4;
        img.fillRect(img.rect(), Qt::black);
        img.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("Камера 1"), map);
        img.endUpdate();
        if (!engine.QImagefromDrawImage(&img).save(app.arguments().at(1)))
            return 5;
    }
    return 0;
}

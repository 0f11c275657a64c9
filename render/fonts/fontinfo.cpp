#include "render/fonts/fontinfo.h"

#include "platform/glyphmill/atlasformat.h"
#include "settings/ovsettings.h"

#include <QDir>
#include <QFileInfo>

QString cFontInfo::mCachePath;

cFontInfo::cFontInfo(const QString& name, int size, int weight, int border, QColor color, QColor borderColor,
                     bool flag)
    : name(name), size(size), weight(weight), border(border), color(color), borderColor(borderColor),
      flag(flag)
{
    buildText();
}

cFontInfo::cFontInfo(const char* text)
{
    glyphatlas::FontSpec spec;
    if (!text || !glyphatlas::parseSpec(QString::fromLocal8Bit(text), &spec))
        return;
    name = spec.name;
    size = spec.size;
    weight = spec.weight;
    border = spec.border;
    color = QColor::fromRgba(spec.text);
    borderColor = QColor::fromRgba(spec.borderColour);
    buildText();
}

void cFontInfo::buildText()
{
    glyphatlas::FontSpec spec;
    spec.name = name;
    spec.size = size;
    spec.weight = weight;
    spec.border = border;
    spec.text = color.rgba();
    spec.borderColour = borderColor.rgba();
    text = glyphatlas::specText(spec);
}

const QString& cFontInfo::makeCacheBasePath(QString path)
{
    if (mCachePath.isEmpty())
        mCachePath = path.isEmpty() ? OVSettings::fontMapCachePath() : path;
    if (!QFileInfo::exists(mCachePath))
        QDir().mkpath(mCachePath);
    return mCachePath;
}

QString cFontInfo::pngPath() const
{
    return glyphatlas::cacheFile(mCachePath, text, glyphatlas::kAtlasExtension);
}

QString cFontInfo::rectPath() const
{
    return glyphatlas::cacheFile(mCachePath, text, glyphatlas::kRectsExtension);
}

bool cFontInfo::exists() const
{
    makeCacheBasePath(QString());
    return QFileInfo::exists(pngPath()) && QFileInfo::exists(rectPath());
}

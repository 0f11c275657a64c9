/*
 * Turns font keys into their text form and back, and derives from that text the two file paths an
 * atlas has in the cache. The text is built once, at the end of a successful construction, so
 * changing a field later leaves text and paths as they were. The paths rest on a process-wide
 * folder, so makeCacheBasePath has to run before pngPath or rectPath; exists does that itself.
 */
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
    glyphatlas::FontKey key;
    if (!text || !glyphatlas::parseKey(QString::fromLocal8Bit(text), &key))
        return;
    name = key.name;
    size = key.size;
    weight = key.weight;
    border = key.border;
    color = QColor::fromRgba(key.text);
    borderColor = QColor::fromRgba(key.borderColour);
    buildText();
}

// `flag` is not part of the text, so keys that differ only there share the same atlas files.
void cFontInfo::buildText()
{
    glyphatlas::FontKey key;
    key.name = name;
    key.size = size;
    key.weight = weight;
    key.border = border;
    key.text = color.rgba();
    key.borderColour = borderColor.rgba();
    text = glyphatlas::keyText(key);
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

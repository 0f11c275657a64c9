#pragma once

#include "render/drawengine_export.h"

#include <QColor>
#include <QString>

// A font key: it names one glyph atlas of the cache. Its text form joins name, size,
// weight, border and both colours with "_" and is the name of the atlas files.
struct DRAWENGINE_EXPORT cFontInfo
{
    cFontInfo() = default;
    cFontInfo(const QString& name, int size = -1, int weight = -1, int border = 0, QColor color = Qt::white,
              QColor borderColor = Qt::black, bool flag = false);
    // Reads the first text form found in `text` (a folder before it and an extension after it
    // are skipped); when there is none the name and the text form stay empty and both colours
    // invalid.
    explicit cFontInfo(const char* text);

    // The cache folder, fixed by the first call: `path` when not empty, else the "FontCache"
    // folder beside the per-user settings; created when missing.
    static const QString& makeCacheBasePath(QString path);

    QString pngPath() const;
    QString rectPath() const;
    // Both cache files are present.
    bool exists() const;

    QString name;
    int size = -1;
    int weight = -1;
    int border = 0;
    QColor color;
    QColor borderColor;
    bool flag = false;
    QString text;

private:
    void buildText();

    static QString mCachePath;
};

/*
 * Stores a rendered atlas as two files, the letter table through QSettings and the picture through
 * QSaveFile. A failure of the table skips the picture; a failure of either returns false with the
 * reason in *error. Success means both files carry their final names.
 */
#include "platform/glyphmill/atlaswriter.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>
#include <QSettings>

namespace {

bool writeRects(const GlyphAtlas& atlas, const QString& path, QString* error)
{
    const QString temporary = path + QStringLiteral(".part");
    // QSettings loads an existing file and merges into it, so leftovers of an interrupted run
    // would end up in the new table.
    QFile::remove(temporary);
    {
        QSettings ini(temporary, QSettings::IniFormat);
        ini.beginWriteArray(QLatin1StringView(glyphatlas::kRectsArray), glyphatlas::kLetterCount);
        for (int i = 0; i < glyphatlas::kLetterCount; ++i) {
            const QRect& r = atlas.letters[i];
            ini.setArrayIndex(i);
            ini.setValue(QLatin1StringView(glyphatlas::kKeyX), r.x());
            ini.setValue(QLatin1StringView(glyphatlas::kKeyY), r.y());
            ini.setValue(QLatin1StringView(glyphatlas::kKeyW), r.width());
            ini.setValue(QLatin1StringView(glyphatlas::kKeyH), r.height());
        }
        ini.endArray();
        // Forces the write now, so that status() can report a disk error before the rename.
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            *error = QStringLiteral("cannot write %1").arg(temporary);
            return false;
        }
    }
    // QFile::rename refuses to replace an existing file, so the old table has to go first.
    QFile::remove(path);
    if (!QFile::rename(temporary, path)) {
        *error = QStringLiteral("cannot rename %1").arg(temporary);
        return false;
    }
    return true;
}

bool writePicture(const GlyphAtlas& atlas, const QString& path, QString* error)
{
    // Data goes to a temporary file until commit() puts it in place, so a failed write leaves an
    // older picture as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    QImageWriter writer(&file, glyphatlas::kAtlasFormat);
    if (!writer.write(atlas.image)) {
        *error = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool writeAtlas(const GlyphAtlas& atlas, const QString& folder, const QString& textForm, QString* error)
{
    // The table first: a reader takes a key only when its picture is there too.
    return writeRects(atlas, glyphatlas::cacheFile(folder, textForm, glyphatlas::kRectsExtension), error) &&
           writePicture(atlas, glyphatlas::cacheFile(folder, textForm, glyphatlas::kAtlasExtension), error);
}

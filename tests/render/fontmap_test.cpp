// Font maps over the real cache: generated on the first run by glyphmill, loaded from the
// per-user "FontCache" folder, shared between handles.
#include "tests/render/fontcache.h"

#include "platform/glyphmill/atlasformat.h"
#include "render/fonts/drawfontmap.h"
#include "render/fonts/fontmaprecord.h"
#include "settings/ovsettings.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSettings>

#include <functional>

namespace {

TEST(FontMapCache, FirstRunGeneratesTheBuiltInSetBesideTheUserSettings)
{
    const FontCacheRun& run = firstFontCacheRun();
    EXPECT_TRUE(run.wasEmpty);
    EXPECT_TRUE(run.created);
    EXPECT_TRUE(QFileInfo(run.generatorPath).isAbsolute());
    // The default generator is looked for beside the running test program, so both must be built
    // into one folder.
    EXPECT_EQ(QFileInfo(run.generatorPath).absolutePath(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(run.folder, OVSettings::fontMapCachePath());
    // Canonical paths resolve the ".." and any symbolic links, which a plain text comparison would
    // trip over.
    EXPECT_EQ(QDir(run.folder + "/..").canonicalPath(), QDir(OVSettings::configPath(true)).canonicalPath());
    for (const cFontInfo& key : cDrawFontMap::defaultFontSet()) {
        SCOPED_TRACE(key.text.toStdString());
        EXPECT_TRUE(key.exists());
        QImageReader reader(key.pngPath(), "PNG");
        EXPECT_TRUE(reader.canRead());
        QSettings rects(key.rectPath(), QSettings::IniFormat);
        // beginReadArray returns the stored size: one rectangle for each value a byte can have.
        EXPECT_EQ(rects.beginReadArray(QStringLiteral("rects")), 256);
        rects.endArray();
    }
}

TEST(FontMapCache, LookupTakesTheClosestSmallerAtlasOfTheName)
{
    ASSERT_TRUE(firstFontCacheRun().created);
    cDrawFontMap map;
    ASSERT_TRUE(
        map.Create(cFontInfo(QStringLiteral("Tahoma"), 20, -1, 2, QColor(0x30, 0x40, 0x30), Qt::black)));
    EXPECT_TRUE(map.isLoaded());
    // The set also has size 23, which is nearer to 20 but larger, so 12 is taken.
    EXPECT_EQ(map.fontInfo().text, QStringLiteral("Tahoma_12_-1_2_ff304030_ff000000"));
    EXPECT_EQ(map.border(), 2);
    EXPECT_FALSE(map.image().isNull());
    EXPECT_EQ(map.image().format(), QImage::Format_ARGB32);
    // Cyrillic letters are in the atlas under their single-byte values.
    EXPECT_GT(map.LetterRect(0xC0).width(), 0);
    const QRect word = map.MeasureString(QStringLiteral("Камера"));
    EXPECT_GT(word.width(), 6 * 2 + 4);
    // A string is as high as a single letter, here a Latin one, so Cyrillic text does not change
    // the line height.
    EXPECT_EQ(word.height(), map.LetterRect('K').height());

    cDrawFontMap other;
    // An unknown family still succeeds, with the first loaded record standing in for it.
    EXPECT_TRUE(other.Create(cFontInfo(QStringLiteral("NoSuchFamily"), 12)));
    EXPECT_EQ(other.fontInfo().text, cFontMapRecord::all().first()->key.text);
    map.Destroy();
    other.Destroy();
}

TEST(FontMapCache, HandlesShareOneRecordCountedByCreateAndDestroy)
{
    ASSERT_TRUE(firstFontCacheRun().created);
    const cFontInfo key(QStringLiteral("System"), 10, 75, 1, Qt::white, Qt::black);
    cDrawFontMap a(key);
    ASSERT_TRUE(a.isLoaded());
    const cFontMapRecord* record = nullptr;
    for (const cFontMapRecord* r : cFontMapRecord::all()) {
        if (r->key.text == key.text)
            record = r;
    }
    ASSERT_NE(record, nullptr);
    // Read while a is loaded, so the base already includes its reference.
    const int base = record->refCount;
    {
        cDrawFontMap b(key);
        EXPECT_EQ(record->refCount, base + 1);
        const cDrawFontMap copy = b; // copies neither raise nor lower the count
        EXPECT_EQ(record->refCount, base + 1);
        // Equal addresses show that both handles refer to one picture and not to copies of it.
        EXPECT_EQ(&copy.image(), &b.image());
        b.Destroy();
        EXPECT_FALSE(b.isLoaded());
    }
    // The copy was still loaded when it went out of scope, and the count did not drop for it.
    // References are returned by Destroy and not by the end of a handle, so each successful Create
    // needs its own Destroy.
    EXPECT_EQ(record->refCount, base);
    a.Destroy();
    // The cache keeps its own reference: the atlas stays for the life of the process.
    EXPECT_GE(record->refCount, 1);
    EXPECT_TRUE(cFontMapRecord::all().contains(const_cast<cFontMapRecord*>(record)));
}

// A copy of one generated atlas pair in a folder of its own, to be spoilt by a test.
struct SpoiltPair
{
    QString folder;
    // Names both files of the pair within the folder.
    cFontInfo key;
};

SpoiltPair copyPair(const QString& name, const cFontInfo& key)
{
    SpoiltPair p{ovtest::tempDir() + "/spoilt-" + name, key};
    QDir().mkpath(p.folder);
    // QFile::copy does not overwrite an existing file, so each use needs a fresh combination of
    // folder and key.
    QFile::copy(key.pngPath(), glyphatlas::cacheFile(p.folder, key.text, "png"));
    QFile::copy(key.rectPath(), glyphatlas::cacheFile(p.folder, key.text, "rects"));
    return p;
}

// Replaces the letter table with one of count rectangles, asking letter for each index. Nothing is
// checked here, so a test can store sizes and positions that a loader has to refuse.
void rewriteRects(const SpoiltPair& p, int count, const std::function<QRect(int)>& letter)
{
    const QString path = glyphatlas::cacheFile(p.folder, p.key.text, "rects");
    // QSettings merges into a file that is already there, so old entries would survive a shorter
    // array.
    QFile::remove(path);
    QSettings ini(path, QSettings::IniFormat);
    ini.beginWriteArray(QStringLiteral("rects"), count);
    for (int i = 0; i < count; ++i) {
        const QRect r = letter(i);
        ini.setArrayIndex(i);
        ini.setValue("x", r.x());
        ini.setValue("y", r.y());
        ini.setValue("w", r.width());
        ini.setValue("h", r.height());
    }
    // The values reach the disk at the latest when ini is destroyed on return, before the caller
    // loads the pair.
    ini.endArray();
}

TEST(FontMapCache, SpoiltAtlasPairsAreRefusedAndTheOthersStillLoad)
{
    ASSERT_TRUE(firstFontCacheRun().created);
    const QList<cFontInfo>& set = cDrawFontMap::defaultFontSet();
    // An ordinary rectangle, so that the number of letters is all that is wrong in the first two
    // cases.
    const auto small = [](int) { return QRect(0, 0, 4, 4); };
    struct Case
    {
        const char* what;
        std::function<void(const SpoiltPair&)> spoil;
    };
    const Case cases[] = {
        {"255 letters", [&](const SpoiltPair& p) { rewriteRects(p, 255, small); }},
        {"257 letters", [&](const SpoiltPair& p) { rewriteRects(p, 257, small); }},
        {"a letter beyond the picture",
         [&](const SpoiltPair& p) {
             // Only letter 65 is moved. 1 << 30 lies far outside the picture yet still fits an
             // int, even with the width of 4 added.
             rewriteRects(p, 256, [](int i) { return QRect(i == 65 ? 1 << 30 : 0, 0, 4, 4); });
         }},
        {"a negative width",
         [&](const SpoiltPair& p) {
             // QRect keeps the width of -5 as given, so the negative number really gets into the
             // file.
             rewriteRects(p, 256, [](int i) { return QRect(0, 0, i == 3 ? -5 : 4, 4); });
         }},
        {"a picture that is not a PNG",
         [&](const SpoiltPair& p) {
             // The rectangles stay intact, so the refusal has to come from reading the picture.
             // The file is closed as f goes out of scope.
             QFile f(glyphatlas::cacheFile(p.folder, p.key.text, "png"));
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write("not a picture");
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Both pairs go into the same folder under different keys, and n gives each case a new
        // one.
        const SpoiltPair bad = copyPair(QString::number(n), set.at(3));
        const SpoiltPair good = copyPair(QString::number(n), set.at(4));
        ++n;
        c.spoil(bad);
        QString reason;
        EXPECT_EQ(cFontMapRecord::load(bad.folder, bad.key, &reason), nullptr) << c.what;
        EXPECT_FALSE(reason.isEmpty()) << c.what;

        // Scanning the folder loads the intact pair only.
        const QList<cFontMapRecord*> before = cFontMapRecord::all();
        cFontMapRecord::scanFolder(bad.folder);
        QList<cFontMapRecord*> added;
        for (cFontMapRecord* r : cFontMapRecord::all()) {
            if (!before.contains(r))
                added.append(r);
        }
        ASSERT_EQ(added.size(), 1) << c.what;
        EXPECT_EQ(added.first()->key.text, good.key.text) << c.what;
        EXPECT_EQ(added.first()->refCount, 1);
        // Gives back the single reference that the scan took.
        added.first()->release();
    }
}

} // namespace

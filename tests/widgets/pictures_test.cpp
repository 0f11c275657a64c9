// The pictures the library is built with: every resource the widgets and the playback panels ask
// for exists, has its size, carries alpha where it is drawn over other things, and is not blank.
#include "tests/widgets/suitelook.h"

#include "tools/widget-gallery/gallery.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

namespace {

// Loads the pictures from the resources compiled into the program and checks them against two
// tables, one of single pictures and one of playback buttons with a file per state. A resource
// that cannot be loaded shows up as a null QImage, so each test checks that or the size before it
// reads pixels. The last test ties both tables to the gallery's own list of paths: the totals must
// agree, so a picture added on one side alone makes it fail.
struct PictureCase
{
    const char* path;
    QSize size;
    // False means that transparency is not checked. It does not demand an opaque picture.
    bool alpha;
};

// The number of rows enters the total in GallerySheetShowsEveryPicture, so a new row here needs a
// path in the gallery's list as well.
const PictureCase kPictures[] = {
    {":/Resources/close.png", {18, 18}, true},
    {":/Resources/normal.png", {18, 18}, true},
    {":/Resources/unknown.png", {48, 48}, true},
    {":/Resources/title-head.png", {22, 31}, false},
    {":/Resources/title-tail.png", {36, 31}, false},
    {":/Resources/title-background.png", {1, 31}, false},
    {":/Resources/pb-minimize-normal.png", {33, 31}, false},
    {":/Resources/pb-maximize-normal.png", {28, 31}, false},
    {":/Resources/pb-close-normal.png", {57, 31}, false},
    {":/buttons/Resources/soundbutton/header_sound_1.png", {93, 25}, true},
    {":/buttons/Resources/soundbutton/header_sound_2.png", {93, 25}, true},
    {":/buttons/Resources/soundbutton/header_sound_off.png", {93, 25}, true},
    {":/icons/Resources/icons/information.png", {64, 64}, true},
    {":/icons/Resources/icons/warning.png", {64, 64}, true},
    {":/icons/Resources/icons/critical.png", {64, 64}, true},
    {":/icons/Resources/icons/question.png", {64, 64}, true},
    {":/panel/Resources/panel/button_bar_left.bmp", {27, 40}, false},
    {":/panel/Resources/panel/button_bar_right.bmp", {27, 40}, false},
    {":/panel/Resources/panel/button_bar_mid.bmp", {1, 80}, false},
    {":/timeline/Resources/timeline/scroll.bmp", {48, 15}, false},
    {":/timeline/Resources/timeline/background.png", {16, 16}, false},
    {":/timeline/Resources/timeline/defactivity.png", {16, 16}, false},
    {":/timeline/Resources/timeline/activity0.png", {16, 16}, false},
    {":/timeline/Resources/timeline/activity1.png", {16, 16}, false},
    {":/timeline/Resources/timeline/activity2.png", {16, 16}, false},
    {":/timeline/Resources/timeline/activity3.png", {16, 16}, false},
    {":/timeline/Resources/timeline/activitybk.png", {16, 16}, false},
    {":/timeline/Resources/timeline/timecode.png", {6, 4}, false},
    {":/timeline/Resources/timeline/b3w3brush.png", {6, 6}, false},
    {":/timeline/Resources/timeline/b3o3brush.png", {6, 6}, false},
};

// The playback panel's pictures, by name stem, width and the letters it asks for.
struct PlaybackSet
{
    // Names the set in failure messages. The paths are built from the files list and not from
    // this.
    const char* stem;
    // The height is not stored, because it follows from the file type.
    int width;
    // Full file names, since the case of the letters differs between them and resource paths are
    // case sensitive: Rewind_BW_1_d.png stands beside Rewind_BW_2_D.png.
    QStringList files;
};

// The first file of a set decides whether the whole set is treated as BMP or PNG, so a set must
// not mix the two.
QList<PlaybackSet> playbackSets()
{
    return {
        {"Rewind_BW_1", 54, {"Rewind_BW_1_U.png", "Rewind_BW_1_d.png"}},
        {"Rewind_BW_2", 54, {"Rewind_BW_2_U.png", "Rewind_BW_2_D.png"}},
        {"Rewind_BW_3", 54, {"Rewind_BW_3_U.png", "Rewind_BW_3_D.png"}},
        {"Play_BW", 60, {"Play_BW_U.png", "Play_BW_D.png", "play_bw_C.png"}},
        {"Pause", 41, {"Pause_U.png", "pause_D.png", "pause_C.png"}},
        {"Play_FW", 60, {"Play_FW_U.png", "Play_FW_D.png", "play_fw_C.png"}},
        {"Rewind_FW_3", 54, {"Rewind_FW_3_U.png", "Rewind_FW_3_D.png"}},
        {"Rewind_FW_2", 54, {"Rewind_FW_2_U.png", "Rewind_FW_2_D.png"}},
        {"Rewind_FW_1", 54, {"Rewind_FW_1_U.png", "Rewind_FW_1_D.png"}},
        {"Goto", 52, {"Goto_U.png", "Goto_D.png"}},
        {"Save_AVI", 52, {"Save_AVI_U.png", "Save_AVI_D.png", "Save_AVI_X.png"}},
        {"Save_JPG", 52, {"Save_JPG_U.png", "Save_JPG_D.png", "Save_JPG_X.png"}},
        {"Hour_FW", 41, {"Hour_FW_U.bmp", "Hour_FW_D.bmp"}},
        {"Day_FW", 41, {"Day_FW_U.bmp", "Day_FW_D.bmp"}},
        {"End", 41, {"End_U.bmp", "End_D.bmp"}},
        {"Start", 41, {"Start_U.bmp", "Start_D.bmp"}},
        {"Day_BW", 41, {"Day_BW_U.bmp", "Day_BW_D.bmp"}},
        {"Hour_BW", 41, {"Hour_BW_U.bmp", "Hour_BW_D.bmp"}},
    };
}

// The pixel values include alpha, so one colour at two opacities counts twice.
int distinctColours(const QImage& img)
{
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            seen.insert(img.pixel(x, y));
    return int(seen.size());
}

TEST(OrbPictures, FixedPicturesHaveTheirSizeAndAlpha)
{
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.path);
        const QImage img(QLatin1String(c.path));
        // A missing picture ends the whole test here, so later rows are not reached, while the
        // EXPECT checks below let the loop go on.
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), c.size);
        if (c.alpha) {
            EXPECT_TRUE(img.hasAlphaChannel());
            EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0); // transparent corner
        }
        // Very small pictures may be a single colour. The 6 by 6 brushes have 36 pixels and the 1
        // by 31 title background has 31, so they are skipped, while the 1 by 80 button bar is
        // checked.
        if (c.size.width() * c.size.height() > 64) {
            EXPECT_GE(distinctColours(img), 2);
        }
    }
}

TEST(OrbPictures, PlaybackPicturesComeInTheirStates)
{
    const QString base = QStringLiteral(":/playback/Resources/blayback/");
    for (const PlaybackSet& set : playbackSets()) {
        SCOPED_TRACE(set.stem);
        const bool bmp = set.files.first().endsWith(QLatin1String(".bmp"));
        // Bitmaps are 36 high and PNG pictures 40, so End must be 41 by 36 and Goto 52 by 40.
        const QSize size(set.width, bmp ? 36 : 40);
        // Collected so that the loops below can compare each pair once: three files give the pairs
        // 0-1, 0-2 and 1-2.
        QList<QImage> states;
        for (const QString& file : set.files) {
            const QImage img(base + file);
            ASSERT_FALSE(img.isNull()) << qPrintable(file);
            EXPECT_EQ(img.size(), size) << qPrintable(file);
            // Checks both directions: PNG files must have an alpha channel and bitmaps must not.
            EXPECT_EQ(img.hasAlphaChannel(), !bmp) << qPrintable(file);
            states.append(img);
        }
        // Every state of a button looks different from the others.
        for (int i = 0; i < states.size(); ++i)
            for (int j = i + 1; j < states.size(); ++j)
                EXPECT_GT(orbtest::differingPixels(states[i], states[j]), 50);
    }
}

TEST(OrbPictures, TimecodeTilesAreUniformTwoByTwo)
{
    const QImage img(QStringLiteral(":/timeline/Resources/timeline/timecode.png"));
    // The pixel reads below rely on this size, so a mismatch ends the test.
    ASSERT_EQ(img.size(), QSize(6, 4));
    QSet<QRgb> tiles;
    for (int t = 0; t < 6; ++t) {
        // Six tiles in three columns and two rows. Tile 4, for example, has column 4 % 3 = 1 and
        // row 4 / 3 = 1, so it starts at (2, 2).
        const int x = (t % 3) * 2, y = (t / 3) * 2;
        const QRgb c = img.pixel(x, y);
        EXPECT_EQ(img.pixel(x + 1, y), c);
        EXPECT_EQ(img.pixel(x, y + 1), c);
        EXPECT_EQ(img.pixel(x + 1, y + 1), c);
        tiles.insert(c);
    }
    // A set drops duplicates, so six entries mean that no two tiles share a colour.
    EXPECT_EQ(tiles.size(), 6);
}

TEST(OrbPictures, GallerySheetShowsEveryPicture)
{
    int count = 0;
    // The call also stores the length of the array in count, which bounds the loop below.
    const char* const* paths = gallery::picturePaths(&count);
    int playback = 0;
    for (const auto& set : playbackSets())
        playback += int(set.files.size());
    // The tables hold 30 single pictures and 41 playback files, so the gallery must list 71. This
    // compares the numbers, and the loop after it makes sure that each listed path loads.
    EXPECT_EQ(count, int(std::size(kPictures)) + playback);
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(QImage(QLatin1String(paths[i])).isNull()) << paths[i];
}

} // namespace

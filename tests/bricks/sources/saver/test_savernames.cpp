// How a save names its files, and how it steps around files that already exist.
#include "bricks/sources/saver/savenames.h"

#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using VideoSaving::cSaveNames;
using VideoSaving::TPartNames;

namespace {

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

QString fresh(const char* name)
{
    const QString folder = ovtest::tempDir() + "/names-" + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

} // namespace

TEST(SaverNames, TheRuleNamesPartsBesideTheTarget)
{
    const QString F = fresh("rule");
    struct Case
    {
        QString target;
        bool avi;
        TPartNames part0, part1, part2;
    };
    const Case cases[] = {
        {F + "/rec.AVI",
         true,
         {F + "/rec.vrc3", F + "/rec.avi"},
         {F + "/rec_1.vrc3", F + "/rec_1.avi"},
         {F + "/rec_2.vrc3", F + "/rec_2.avi"}},
        {F + "/rec.avi",
         true,
         {F + "/rec.vrc3", F + "/rec.avi"},
         {F + "/rec_1.vrc3", F + "/rec_1.avi"},
         {F + "/rec_2.vrc3", F + "/rec_2.avi"}},
        {F + "/rec.vrc3", false, {F + "/rec.vrc3", {}}, {F + "/rec_1.vrc3", {}}, {F + "/rec_2.vrc3", {}}},
        {F + "/rec.dat", false, {F + "/rec.dat", {}}, {F + "/rec_1.vrc3", {}}, {F + "/rec_2.vrc3", {}}},
        {F + "/a.b.Avi",
         true,
         {F + "/a.b.vrc3", F + "/a.b.avi"},
         {F + "/a.b_1.vrc3", F + "/a.b_1.avi"},
         {F + "/a.b_2.vrc3", F + "/a.b_2.avi"}},
        {F + "/sub/../my rec.avi",
         true,
         {F + "/my rec.vrc3", F + "/my rec.avi"},
         {F + "/my rec_1.vrc3", F + "/my rec_1.avi"},
         {F + "/my rec_2.vrc3", F + "/my rec_2.avi"}},
    };
    for (const Case& c : cases) {
        cSaveNames names(c.target);
        EXPECT_EQ(names.Avi(), c.avi) << c.target.toStdString();
        EXPECT_EQ(names.Part(0), c.part0) << c.target.toStdString();
        EXPECT_EQ(names.Part(1), c.part1) << c.target.toStdString();
        EXPECT_EQ(names.Part(2), c.part2) << c.target.toStdString();
        // With nothing in the way, the choice is the rule.
        ASSERT_EQ(names.ChooseFirst(), c.part0);
        ASSERT_EQ(names.ChooseNext(), c.part1);
        EXPECT_EQ(names.Number(), 1);
    }
}

TEST(SaverNames, ARelativeTargetLiesInTheWorkingFolder)
{
    cSaveNames names("rec.avi");
    EXPECT_EQ(names.Part(0).archive, QDir::current().absoluteFilePath("rec.vrc3"));
}

TEST(SaverNames, ExistingFilesAreNeverChosen)
{
    struct Case
    {
        const char* name;
        QStringList existing;
        QString target;
        std::optional<TPartNames> first;
        std::optional<TPartNames> next;
    };
    const QString F = ovtest::tempDir() + "/names-taken-";
    const Case cases[] = {
        // The intermediate of an AVI save may be the archive being saved: the stem moves aside.
        {"intermediate",
         {"rec.vrc3"},
         "rec.avi",
         TPartNames{"rec (1).vrc3", "rec (1).avi"},
         TPartNames{"rec (1)_1.vrc3", "rec (1)_1.avi"}},
        {"intermediate2",
         {"rec.vrc3", "rec (1).avi"},
         "rec.avi",
         TPartNames{"rec (2).vrc3", "rec (2).avi"},
         TPartNames{"rec (2)_1.vrc3", "rec (2)_1.avi"}},
        // An AVI that exists would be one more input to the converter.
        {"ownavi",
         {"rec.avi"},
         "rec.avi",
         TPartNames{"rec (1).vrc3", "rec (1).avi"},
         TPartNames{"rec (1)_1.vrc3", "rec (1)_1.avi"}},
        // A part whose archive or AVI name is taken takes the next free number.
        {"parts",
         {"rec_1.vrc3", "rec_2.avi"},
         "rec.avi",
         TPartNames{"rec.vrc3", "rec.avi"},
         TPartNames{"rec_3.vrc3", "rec_3.avi"}},
        {"plainparts",
         {"rec_1.vrc3", "rec_2.avi"},
         "rec.vrc3",
         TPartNames{"rec.vrc3", {}},
         TPartNames{"rec_2.vrc3", {}}},
        // A plain target that exists is the file the user chose to overwrite; its parts still
        // step around files that are taken.
        {"plain", {"rec.vrc3", "rec_1.vrc3"}, "rec.vrc3", TPartNames{"rec.vrc3", {}},
         TPartNames{"rec_2.vrc3", {}}},
    };
    for (const Case& c : cases) {
        const QString folder = F + c.name;
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString& file : c.existing)
            touch(folder + "/" + file);
        const auto inFolder = [&](std::optional<TPartNames> n) {
            if (n) {
                n->archive = folder + "/" + n->archive;
                if (!n->avi.isEmpty())
                    n->avi = folder + "/" + n->avi;
            }
            return n;
        };
        cSaveNames names(folder + "/" + c.target);
        EXPECT_EQ(names.ChooseFirst(), inFolder(c.first)) << c.name;
        if (c.first) {
            EXPECT_EQ(names.ChooseNext(), inFolder(c.next)) << c.name;
        }
    }
}

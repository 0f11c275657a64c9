// An AVI target: each part goes to the converter (a stand-in that records its arguments) once it is
// complete; its archive is removed only after a conversion that worked.
#include "tests/bricks/sources/saver/saverfixture.h"

using namespace savertest;

namespace {

QByteArray frame(int n, int seed)
{
    return QByteArray(n, char('a' + seed));
}

class SaverConvert : public SaverFixture
{
protected:
    // Three chunks of one camera frame each; parts of one chunk when `split`.
    void SaveThreeChunks(bool split)
    {
        mParams.partSize = split ? 0 : 1u << 30;
        Build();
        Start();
        mSaver->onData(headerBlock(header({3})));
        for (int i = 0; i < 3 && !SaveFinished(); ++i)
            Chunk(1000000 + vrc3::kChunkMs * uint64_t(i), {recordBlock(mk::kVRC3Video, 3, frame(50, i))});
    }

    // Each converter run as (archive, avi, archive size when it ran).
    std::vector<std::tuple<QString, QString, qint64>> Runs()
    {
        std::vector<std::tuple<QString, QString, qint64>> runs;
        for (const QString& line : ConverterRuns()) {
            const QStringList f = line.split('\t');
            if (f.size() == 3)
                runs.emplace_back(f[0], f[1], f[2].toLongLong());
            else
                runs.emplace_back(line, QString(), -2);
        }
        return runs;
    }
};

} // namespace

TEST_F(SaverConvert, EachPartIsConvertedOnceWrittenWithItsTwoPaths)
{
    mParams.path = mFolder + "/rec.AVI";
    SaveThreeChunks(true);
    EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
    const auto runs = Runs();
    const QString F = mFolder;
    const std::pair<QString, QString> wanted[] = {
        {F + "/rec.vrc3", F + "/rec.avi"},
        {F + "/rec_1.vrc3", F + "/rec_1.avi"},
        {F + "/rec_2.vrc3", F + "/rec_2.avi"},
    };
    ASSERT_EQ(runs.size(), std::size(wanted));
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(std::get<0>(runs[i]), wanted[i].first) << i;
        EXPECT_EQ(std::get<1>(runs[i]), wanted[i].second) << i;
        // The part was complete when the converter read it.
        EXPECT_EQ(std::get<2>(runs[i]), QFileInfo(wanted[i].first).size()) << i;
        EXPECT_TRUE(QFile::exists(wanted[i].second)) << i;
    }
    EXPECT_EQ(Saved(), (QStringList{"rec.vrc3", "rec_1.vrc3", "rec_2.vrc3"}))
        << "kept: the intermediate files were not to be deleted";
}

TEST_F(SaverConvert, IntermediateFilesGoOnlyAfterAWorkingConversion)
{
    struct Case
    {
        const char* mode; // of the stand-in converter; "missing": no program at all
        bool archivesKept;
        VideoSaving::Result result;
    };
    const Case cases[] = {
        {"ok", false, VideoSaving::Done},
        {"fail", true, VideoSaving::ConvertFailed},   // status 3, no AVI
        {"nofile", true, VideoSaving::ConvertFailed}, // status 0 but no AVI
        {"missing", true, VideoSaving::ConvertFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (QByteArray(c.mode) == "missing")
            qputenv(VideoSaving::kConverterEnv, (mFolder + "/no-such-converter").toUtf8());
        else
            qputenv("FAKE_VRCTOAVI_MODE", c.mode);
        mParams.deleteIntermediate = true;
        mParams.path = mFolder + "/" + c.mode + ".avi";
        SaveThreeChunks(true);
        EXPECT_EQ(Finished(Reports()), c.result);
        const QString base = mFolder + "/" + c.mode;
        for (const QString& archive : {base + ".vrc3", base + "_1.vrc3", base + "_2.vrc3"})
            EXPECT_EQ(QFile::exists(archive), c.archivesKept) << archive.toStdString();
        EXPECT_EQ(QFile::exists(base + ".avi"), !c.archivesKept);
    }
}

TEST_F(SaverConvert, AnIntermediateNameThatIsTakenIsLeftAlone)
{
    // The archive being saved lies beside the target under the intermediate's usual name.
    const QString input = mFolder + "/rec.vrc3";
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the input archive");
    }
    mParams.path = mFolder + "/rec.avi";
    mParams.deleteIntermediate = true;
    SaveThreeChunks(false);
    EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
    EXPECT_EQ(readAll(input), "the input archive");
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(std::get<0>(runs[0]), mFolder + "/rec (1).vrc3");
    EXPECT_EQ(std::get<1>(runs[0]), mFolder + "/rec (1).avi");
    EXPECT_TRUE(QFile::exists(mFolder + "/rec (1).avi"));
    EXPECT_FALSE(QFile::exists(mFolder + "/rec (1).vrc3"));
}

// The recorder's "sm-3" ends a save early: the open part is converted like at every other end,
// and "SFin" says whether that worked.
TEST_F(SaverConvert, ASafeModeOffNotificationConvertsTheOpenPart)
{
    struct Case
    {
        const char* mode;
        VideoSaving::Result result;
    };
    for (const Case& c : {Case{"ok", VideoSaving::Done}, Case{"fail", VideoSaving::ConvertFailed}}) {
        SCOPED_TRACE(c.mode);
        qputenv("FAKE_VRCTOAVI_MODE", c.mode);
        mParams.path = mFolder + "/" + c.mode + ".avi";
        mParams.deleteIntermediate = true;
        Build();
        Start();
        mSaver->onData(headerBlock(header({3})));
        Chunk(1000000, {recordBlock(mk::kVRC3Video, 3, frame(50, 0))});
        ASSERT_FALSE(SaveFinished());
        EXPECT_TRUE(Runs().empty());
        mSaver->onNotify(cNotifyBlock<TVRC3SafeModeOff>(nullptr));
        EXPECT_EQ(Finished(Reports()), c.result);
        const QString base = mFolder + "/" + c.mode;
        const auto runs = Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(std::get<0>(runs[0]), base + ".vrc3");
        EXPECT_EQ(std::get<1>(runs[0]), base + ".avi");
        EXPECT_EQ(QFile::exists(base + ".avi"), c.result == VideoSaving::Done);
        // A failed conversion keeps the archive part: it is all the user has of it.
        EXPECT_EQ(QFile::exists(base + ".vrc3"), c.result != VideoSaving::Done);
        QFile::remove(mFolder + "/converter.log");
    }
}

TEST_F(SaverConvert, CancelRemovesConvertedPartsToo)
{
    mParams.path = mFolder + "/rec.avi";
    mParams.partSize = 0;
    Build();
    Start();
    mSaver->onData(headerBlock(header({3})));
    Chunk(1000000, {recordBlock(mk::kVRC3Video, 3, frame(50, 0))});
    Chunk(1003000, {recordBlock(mk::kVRC3Video, 3, frame(50, 1))});
    ASSERT_TRUE(QFile::exists(mFolder + "/rec.avi"));
    ASSERT_TRUE(QFile::exists(mFolder + "/rec_1.avi"));
    mSaver->onCtrl(commandBlock(mk::kSaveCancel));
    EXPECT_EQ(Finished(Reports()), VideoSaving::Done);
    EXPECT_TRUE(QDir(mFolder).entryList({"rec*"}, QDir::Files).isEmpty())
        << QDir(mFolder).entryList().join(' ').toStdString();
}

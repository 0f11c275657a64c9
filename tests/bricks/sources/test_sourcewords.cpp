// Which configurations the two source plug-ins build a brick for. The loader asks plug-ins in
// file-name order and "libVRC3FileSource.so" sorts before "libVRC3NetReader.so", so a source that
// took a reader's configuration would be handed its own reader request back.
#include "bricks/sources/base/sourcebrick.h"
#include "tests/support/testenv.h"

#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/catalogue/kinds.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

CreateBrickProc entryOf(const QString& plugin)
{
    if (qEnvironmentVariableIsEmpty("OSTROVID_BRICK_DIR"))
        CBrickLoader::SetPluginFolder(ovtest::brickDir());
    for (const CBrickLoader::Plugin& p : CBrickLoader::Plugins())
        if (p.fileName == QStringLiteral("lib%1.so").arg(plugin))
            return p.create;
    return nullptr;
}

struct TWordsCase
{
    const char* name;
    uint32_t brickClass;
    uint32_t inFormat, inKind, outFormat, outKind;
    bool file; // the archive source builds one
    bool live; // the live source builds one
};

class SourceWords : public ::testing::TestWithParam<TWordsCase>
{
};

TEST_P(SourceWords, EachSourceBuildsOnlyForItsOwnWords)
{
    const TWordsCase& c = GetParam();
    const QString empty = ovtest::tempDir() + QStringLiteral("/none");
    QDir().mkpath(empty);
    for (const auto& [plugin, expected] : {std::pair{QStringLiteral("VRC3FileSource"), c.file},
                                           std::pair{QStringLiteral("VRC3NetSource"), c.live}}) {
        const CreateBrickProc create = entryOf(plugin);
        ASSERT_NE(create, nullptr) << plugin.toStdString();
        // Served by this thread, so that a brick made here is gone when destroyed here.
        cWorkerThreadReceiver receiver;
        TBrickConfig config;
        config.queue = &receiver;
        config.brickClass = c.brickClass;
        config.inFormat = c.inFormat;
        config.inKind = c.inKind;
        config.outFormat = c.outFormat;
        config.outKind = c.outKind;
        // Recorder words get a loopback address, so a reader made by mistake never asks the
        // resolver for a host name.
        const bool recorder = c.inKind == FOURCC("Karn") || c.inKind == FOURCC("Cam ");
        const QByteArray path = recorder ? QByteArray("127.0.0.2:1") : empty.toUtf8();
        TBrickConfig::SetText(config.param, std::string_view(path.constData(), size_t(path.size())));
        CBrick* brick = create(&config);
        EXPECT_EQ(brick != nullptr, expected) << plugin.toStdString();
        if (brick)
            destroyBrick(brick);
        receiver.Flush(1000);
    }
}

constexpr uint32_t kSrce = kSourceBrickClass;
constexpr uint32_t kRead = FOURCC("Read");
constexpr uint32_t vrc3 = mk::kFormatVrc3;
constexpr uint32_t rdat = mk::kRawData;

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceWords,
    ::testing::Values(TWordsCase{"FolderSource", kSrce, vrc3, FOURCC("Fold"), 0, 0, true, false},
                      TWordsCase{"VrcDiskAnyOutput", kSrce, mk::kFormatVrc1, FOURCC("Disk"), FOURCC("xxxx"),
                                 7, true, false},
                      TWordsCase{"MjpegDisk", 0, mk::kFormatMjpeg, FOURCC("Disk"), 0, 0, true, false},
                      TWordsCase{"NetworkArchive", kSrce, vrc3, FOURCC("Karn"), 0, 0, true, false},
                      TWordsCase{"LiveCamera", kSrce, vrc3, FOURCC("Cam "), 0, 0, false, true},
                      TWordsCase{"NetworkReader", kRead, vrc3, FOURCC("Karn"), vrc3, rdat, false, false},
                      TWordsCase{"FileReader", kRead, vrc3, FOURCC("Fold"), vrc3, rdat, false, false},
                      TWordsCase{"DiskReader", kRead, vrc3, FOURCC("Disk"), vrc3, rdat, false, false},
                      TWordsCase{"CameraReader", kRead, vrc3, FOURCC("Cam "), vrc3, rdat, false, false},
                      TWordsCase{"Parser", FOURCC("Pars"), vrc3, rdat, mk::kFormatMany, mk::kKindMany, false,
                                 false},
                      TWordsCase{"KindCase", kSrce, vrc3, FOURCC("fold"), 0, 0, false, false},
                      TWordsCase{"OtherFormat", kSrce, FOURCC("H264"), FOURCC("Fold"), 0, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SourceLoader, AsksTheArchiveSourceBeforeTheNetworkReader)
{
    // The order that makes the refusal above matter.
    entryOf(QString());
    const auto plugins = CBrickLoader::Plugins();
    auto at = [&](const char* name) {
        for (size_t i = 0; i < plugins.size(); ++i)
            if (plugins[i].fileName == QLatin1String(name))
                return i;
        return plugins.size();
    };
    ASSERT_LT(at("libVRC3NetReader.so"), plugins.size());
    EXPECT_LT(at("libVRC3FileSource.so"), at("libVRC3NetReader.so"));
}

} // namespace

// The loader against two test plug-ins in a folder of their own.
#include "platform/diduda/brick.h"
#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"
#include "platform/diduda/fourcc.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace {

const QString kPluginDir = QStringLiteral(OV_TEST_PLUGIN_DIR);

// Points the loader at the test plug-ins for each test and keeps every brick made through
// create(), so that a test never has to destroy one itself.
class Loader : public ::testing::Test
{
protected:
    void SetUp() override { CBrickLoader::SetPluginFolder(kPluginDir); }
    void TearDown() override
    {
        // The bricks' code lives in the plug-in libraries, so they are destroyed and the worker's
        // queue is flushed before the loader's folder is changed.
        for (CBrick* b : mMade)
            destroyBrick(b);
        cWorkerThread::DefaultReceiver()->Flush(5000);
        CBrickLoader::SetPluginFolder({});
    }

    // Takes arrays of exactly five characters, four letters and the closing zero, as FOURCC needs
    // them. A refusal returns null and is not kept for destruction.
    CBrick* create(const char (&inFormat)[5], const char (&inKind)[5])
    {
        TBrickConfig c;
        c.inFormat = FOURCC(inFormat);
        c.inKind = FOURCC(inKind);
        CBrick* b = CBrickLoader::CreateBrick(FOURCC("Read"), c);
        if (b)
            mMade.push_back(b);
        return b;
    }

    // Tells the two test plug-ins apart by asking for an output only one of them knows: its own
    // letter padded with spaces to four characters. A '?' means neither answered.
    static char madeBy(CBrick* b)
    {
        for (char letter : {'A', 'B'}) {
            const char word[5] = {letter, ' ', ' ', ' ', 0};
            if (b->IsKnownOutput({FOURCC("plug"), FOURCC(word)}))
                return letter;
        }
        return '?';
    }

    std::vector<CBrick*> mMade;
};

TEST_F(Loader, PluginsAreAskedInFileNameOrder)
{
    const auto plugins = CBrickLoader::Plugins();
    ASSERT_EQ(plugins.size(), 2u);
    // Order matters beyond the listing: where both plug-ins accept a request, the earlier file
    // name makes the brick.
    EXPECT_EQ(plugins[0].fileName, QStringLiteral("libovtestbricka.so"));
    EXPECT_EQ(plugins[1].fileName, QStringLiteral("libovtestbrickb.so"));
}

TEST_F(Loader, FirstAcceptingPluginMakesTheBrickAlreadyCreated)
{
    struct Case
    {
        const char* inFormat;
        const char* inKind;
        char expected; // '-': nobody accepts
    };
    const Case cases[] = {
        {"tstx", "RDat", 'A'}, // both accept: the first in order wins
        {"tsta", "RDat", 'A'}, {"tstb", "RDat", 'B'}, {"tstb", "Rdat", '-'}, // words compared exactly
        {"tstc", "RDat", '-'},
    };
    for (const Case& c : cases) {
        // create() binds only to real arrays, so the words are copied out of the table's pointers,
        // closing zero included.
        char f[5], k[5];
        std::memcpy(f, c.inFormat, 5);
        std::memcpy(k, c.inKind, 5);
        CBrick* b = create(f, k);
        if (c.expected == '-') {
            EXPECT_EQ(b, nullptr) << c.inFormat << "/" << c.inKind;
            continue;
        }
        ASSERT_NE(b, nullptr) << c.inFormat;
        EXPECT_EQ(madeBy(b), c.expected) << c.inFormat;
        EXPECT_EQ(b->GetSignature(), FOURCC("Read")); // the loader put the class in
        EXPECT_EQ(b->GetConfig().inFormat, FOURCC(f));
    }
}

TEST_F(Loader, FolderComesFromTheEnvironmentElseBesideTheProgram)
{
    // The folder set in SetUp would otherwise take precedence over the environment and the default
    // beside the program.
    CBrickLoader::SetPluginFolder({});
    const QByteArray saved = qgetenv("OSTROVID_BRICK_DIR");
    qputenv("OSTROVID_BRICK_DIR", "/some/where");
    EXPECT_EQ(CBrickLoader::PluginFolder(), QStringLiteral("/some/where"));
    qunsetenv("OSTROVID_BRICK_DIR");
    EXPECT_EQ(CBrickLoader::PluginFolder(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/bricks"));
    qputenv("OSTROVID_BRICK_DIR", saved);
}

TEST_F(Loader, EmptyOrMissingFolderMakesNothing)
{
    // The folder is never created; a missing one must give an empty plug-in list and a null brick.
    CBrickLoader::SetPluginFolder(ovtest::tempDir() + QStringLiteral("/no-such-plugin-folder"));
    EXPECT_TRUE(CBrickLoader::Plugins().empty());
    EXPECT_EQ(create("tstx", "RDat"), nullptr);
}

TEST_F(Loader, LibraryWithoutTheEntryIsSkippedAndReported)
{
    const QString folder = ovtest::tempDir() + QStringLiteral("/loader-skip");
    QDir().mkpath(folder);
    // Named to sort first, so the loader meets the unusable library before the good one and has to
    // carry on past it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OV_TEST_PLUGIN_DIR "-other/libovtestnotplugin.so"),
                            folder + QStringLiteral("/libaaa.so")));
    ASSERT_TRUE(QFile::copy(kPluginDir + QStringLiteral("/libovtestbrickb.so"),
                            folder + QStringLiteral("/libzzz.so")));
    // Opening for writing creates the file. Since it is no library, it must count neither as a
    // plug-in nor as a failure, which is why just one failure is expected.
    QFile text(folder + QStringLiteral("/readme.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    CBrickLoader::SetPluginFolder(folder);
    const auto plugins = CBrickLoader::Plugins();
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].fileName, QStringLiteral("libzzz.so"));
    ASSERT_EQ(CBrickLoader::Failures().size(), 1);
    EXPECT_TRUE(CBrickLoader::Failures()[0].startsWith(QStringLiteral("libaaa.so")));
    // Both test plug-ins would take "tstx", but only the second is in this folder, so a brick here
    // proves the search went past the failed one.
    EXPECT_NE(create("tstx", "RDat"), nullptr);
}

// A program that asks for one brick loads the plug-ins up to the one that makes it, not the rest of
// the folder (the decoders pull in large libraries a play without decoding never needs).
TEST_F(Loader, PluginsLoadOnlyWhenFirstAskedFor)
{
    const QString folder = ovtest::tempDir() + QStringLiteral("/loader-lazy");
    QDir().mkpath(folder);
    const QString first = folder + QStringLiteral("/liblazya.so");
    const QString second = folder + QStringLiteral("/liblazyb.so");
    // Copies count as separate libraries to the dynamic linker, so plug-ins loaded by other tests
    // do not disturb the check. QFile::copy does not overwrite, so the folder has to start without
    // them.
    ASSERT_TRUE(QFile::copy(kPluginDir + QStringLiteral("/libovtestbricka.so"), first));
    ASSERT_TRUE(QFile::copy(kPluginDir + QStringLiteral("/libovtestbrickb.so"), second));
    const auto loaded = [](const QString& path) {
        // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the
        // process. That handle adds a reference, which must be given back or the check itself
        // would keep the library loaded.
        void* handle = ::dlopen(path.toLocal8Bit().constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle)
            ::dlclose(handle);
        return handle != nullptr;
    };
    CBrickLoader::SetPluginFolder(folder);

    CBrick* a = create("tsta", "RDat");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(madeBy(a), 'A');
    EXPECT_TRUE(loaded(first));
    // The first plug-in accepted "tsta", so the second must not have been opened yet.
    EXPECT_FALSE(loaded(second));

    CBrick* b = create("tstb", "RDat"); // only the second plug-in makes it
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(madeBy(b), 'B');
    EXPECT_TRUE(loaded(second));
    // Asking for the full list covers the whole folder, including plug-ins no brick has needed.
    EXPECT_EQ(CBrickLoader::Plugins().size(), 2u);
}

} // namespace

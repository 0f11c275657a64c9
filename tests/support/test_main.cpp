// The main of every test program: pins the time zone, gives the process a private HOME and
// XDG folders, and creates the Qt application object before any test runs. It is compiled twice,
// once per application kind: GUI test programs link the copy built with OV_TEST_GUI.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sanitizer options of the test program and of the programs it starts; ctest sets the same
// ones (tests/CMakeLists.txt), these serve a program run by hand.
constexpr char kLsanOptions[] = OV_TEST_LSAN_OPTIONS;
constexpr char kUbsanOptions[] = OV_TEST_UBSAN_OPTIONS;

std::string makeTempRoot()
{
    std::string tmpl = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    tmpl += "/ovtest-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}

void pinEnvironment(const std::string& root)
{
    if (!std::getenv("TZ"))
        setenv("TZ", "UTC", 1);
    tzset();
    setenv("OV_TEST_TMP", root.c_str(), 1);
    for (const char* sub : {"home", "config", "data", "cache", "runtime", "work"})
        QDir().mkpath(QString::fromStdString(root + "/" + sub));
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    chmod((root + "/runtime").c_str(), 0700);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("OSTROVID_BRICK_DIR", OV_TEST_BRICK_DIR, 0);
    // Programs the tests start are built with the sanitizers too and read these.
    setenv("LSAN_OPTIONS", kLsanOptions, 0);
    setenv("UBSAN_OPTIONS", kUbsanOptions, 0);
}

} // namespace

// The test program itself reads its sanitizer options before main runs.
extern "C" const char* __lsan_default_options()
{
    return kLsanOptions;
}
extern "C" const char* __ubsan_default_options()
{
    return kUbsanOptions;
}

int main(int argc, char** argv)
{
    const std::string root = makeTempRoot();
    pinEnvironment(root);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef OV_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    int rc = RUN_ALL_TESTS();
    QDir(QString::fromStdString(root)).removeRecursively();
    return rc;
}

// Waiting for generators that fail, end early, stall or report oddly always ends, and the
// dialog reaches 100.
#include "render/fonts/fontmapgenerator.h"

#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// A stand-in generator: a shell script with the generator's command line.
QString script(const QString& name, const QByteArray& body)
{
    // A second script of the same name overwrites the first, so names must differ within a test.
    const QString path = ovtest::tempDir() + "/generators/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    // The file is started as a program, which needs the execute bit; a newly created file does not
    // have it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(FontMapGenerator, EveryWayAGeneratorEndsFinishesTheWait)
{
    const QList<cFontInfo> keys = {cFontInfo(QStringLiteral("A"), 1), cFontInfo(QStringLiteral("B"), 2),
                                    cFontInfo(QStringLiteral("C"), 3)};
    struct Case
    {
        const char* what;
        QString program;
    };
    // A report is a four-byte integer, high byte first, written here in octal: \062 is 50, \012 is
    // 10 and \144 is 100. \001\000 at the end makes 256, and \377\377\377\366 is -10. The "pieces"
    // script cuts its values 10 and 100 across three writes, so a reader must join bytes before
    // decoding.
    const Case cases[] = {
        {"missing program", ovtest::tempDir() + "/generators/none"},
        {"not executable", ovtest::sourceDir() + "/CMakeLists.txt"},
        {"fails without output", script("fails", "exit 3")},
        {"ends at half", script("half", R"(printf '\000\000\000\062'; exit 0)")},
        {"killed", script("killed", R"(printf '\000\000\000\012'; kill -9 $$)")},
        {"half a value and gone", script("partial", R"(printf '\000\000')")},
        {"in pieces up to done",
         script("pieces", R"(printf '\000\000'; printf '\000\012\000\000'; printf '\000\144')")},
        {"above the range", script("above", R"(printf '\000\000\001\000')")},
        {"below the range", script("below", R"(printf '\377\377\377\366'; printf '\000\000\000\144')")},
        {"stalls silently", script("stalls", "exec cat")},
    };
    for (const Case& c : cases) {
        cFontMapGenerator generator(c.program, ovtest::tempDir() + "/generated");
        // Kept short because the script that stays silent ends only through this limit.
        generator.setStallLimit(300);
        generator.run(keys);
        // Asserted, not expected, because last() below must not be called on an empty list.
        ASSERT_FALSE(generator.shownProgress().isEmpty()) << c.what;
        EXPECT_EQ(generator.shownProgress().last(), 100) << c.what;
        for (const int v : generator.shownProgress()) {
            EXPECT_GE(v, 0) << c.what;
            EXPECT_LE(v, 100) << c.what;
        }
    }
}

TEST(FontMapGenerator, TheDialogShowsTheMeanOfTheGenerators)
{
    // One generator is done at once; the other reports 40 and goes on only once the dialog has
    // shown the mean of both, 70.
    const QString folder = ovtest::tempDir() + "/mean";
    const QString done = script("done", R"(printf '\000\000\000\144')");
    // Here $2 is the output folder from the generator's command line; the script polls it for the
    // release file.
    const QString slow = script("slow", R"(printf '\000\000\000\050'
while [ ! -e "$2/release" ]; do sleep 0.01; done
printf '\000\000\000\144')");
    // $1 starts with the key's name, so font A goes to the quick script and all others to the slow
    // one. exec hands over the same process and its output.
    const QString mixed = script("mixed", QByteArray("case \"$1\" in A*) exec ") + done.toUtf8() +
                                              " \"$@\" ;; *) exec " + slow.toUtf8() + " \"$@\" ;; esac");
    cFontMapGenerator generator(mixed, folder);
    // 100 and 40 average to 70. Creating the file lets the slow script finish, so the listener has
    // to be called while run is still waiting. Opening a file makes no folder, so run must have
    // made it by then.
    generator.setProgressListener([&](int mean) {
        if (mean == 70)
            QFile(folder + "/release").open(QIODevice::WriteOnly);
    });
    generator.run({cFontInfo(QStringLiteral("A"), 1), cFontInfo(QStringLiteral("B"), 1)});
    EXPECT_TRUE(generator.shownProgress().contains(70));
    EXPECT_EQ(generator.shownProgress().last(), 100);
    // Equal neighbours pass, but the shown value may not fall back.
    EXPECT_TRUE(std::is_sorted(generator.shownProgress().begin(), generator.shownProgress().end()));
}

} // namespace

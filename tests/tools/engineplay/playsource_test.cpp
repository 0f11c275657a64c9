// engineplay's SOURCE forms as a template's channel element names them.
#include "tests/support/testenv.h"
#include "tools/engineplay/playsource.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {

// Gives the MD5 of the password as 32 lower-case hex digits; the comparison below is of text, so
// the case of the letters counts.
QString digest(const char* password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password, QCryptographicHash::Md5).toHex());
}

TEST(EnginePlaySource, EveryFormBecomesTheElementsSourceAttributes)
{
    const QString folder = ovtest::tempDir() + "/sources";
    QDir().mkpath(folder);
    const QString file = folder + "/a.vrc3";
    QFile f(file);
    // An empty file will do, because the file and folder rows need only a path that exists; the
    // refusal test covers one that does not.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    struct TCase
    {
        QString argument;
        TPlaySource expected;
    };
    // The net rows pin down how the text is split: the login ends at the first colon and the
    // password runs to the last @. So "guest:a:b@c@recorder:6000" gives guest, the digest of
    // "a:b@c" and recorder:6000. Where no port is given, the url gets 5049.
    const std::vector<TCase> cases{
        {file, {"file", file, {}, {}}},
        {folder, {"directory", folder, {}, {}}},
        {"disk:ABCD:0123-4567@2024-01-02", {"disk", "ABCD:0123-4567@2024-01-02", {}, {}}},
        {"net:admin:secret@127.0.0.2", {"vrc3.archive", "//127.0.0.2:5049", "admin", digest("secret")}},
        {"net:guest:a:b@c@recorder:6000", {"vrc3.archive", "//recorder:6000", "guest", digest("a:b@c")}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        TPlaySource got;
        QString error;
        ASSERT_TRUE(TPlaySource::FromArgument(c.argument, got, error)) << error.toStdString();
        EXPECT_EQ(got.source, c.expected.source);
        EXPECT_EQ(got.url, c.expected.url);
        EXPECT_EQ(got.login, c.expected.login);
        EXPECT_EQ(got.password, c.expected.password);
    }
}

TEST(EnginePlaySource, MalformedSourcesAreRefusedWithoutShowingThePassword)
{
    // In order: a port above 65535, a net form with no @ and so no host, a disk form that names
    // nothing, and a path that was not created.
    for (const QString& argument : {QString("net:admin:secret@recorder:99999"), QString("net:admin:secret"),
                                    QString("disk:"), QString(ovtest::tempDir() + "/missing.vrc3")}) {
        SCOPED_TRACE(argument.toStdString());
        TPlaySource got;
        QString error;
        EXPECT_FALSE(TPlaySource::FromArgument(argument, got, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(error.contains("secret")) << error.toStdString();
    }
}

} // namespace

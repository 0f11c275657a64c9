/*
 * Checks that a password's digest is the lowercase hex MD5 of its UTF-8 bytes, first against the
 * known digest of empty input, then against md5sum.
 */
#include "devicelogin/passwordhash.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

namespace {

TEST(PasswordHash, EmptyPasswordDigest)
{
    // A null QString and an empty one must give the same digest.
    EXPECT_EQ(HashPassword(QString()), "d47674ac2c7e54972b55dccb0338e717");
    EXPECT_EQ(HashPassword(""), "d47674ac2c7e54972b55dccb0338e717");
    EXPECT_EQ(Md5Digest(QByteArray()).toHex(), "d47674ac2c7e54972b55dccb0338e717");
    EXPECT_EQ(Md5Digest("abc").size(), 16);
}

// The digest covers every UTF-8 byte of the password, as md5sum sees the same bytes.
TEST(PasswordHash, MatchesMd5sumOfTheUtf8Bytes)
{
    if (!ovtest::haveTool("md5sum"))
        GTEST_SKIP() << "md5sum missing";
    const QStringList passwords = {
        "admin", "пароль", "Ünïcödé Päßwört", "密码123", "🔒 key", "tab\there", QString(300, QChar(0x0416)),
    };
    for (const QString& pw : passwords) {
        // The password travels as $1, so the shell never parses its characters, and printf %s adds
        // no newline that would change the digest.
        const ovtest::RunResult r = ovtest::run("sh", {"-c", "printf %s \"$1\" | md5sum", "sh", pw});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // md5sum prints 32 hex digits before the file name.
        const QString expected = QString::fromLatin1(r.out.left(32));
        const QString digest = HashPassword(pw);
        EXPECT_EQ(digest.toStdString(), expected.toStdString()) << pw.toStdString();
        EXPECT_EQ(digest, digest.toLower());
        EXPECT_EQ(digest.size(), 32);
    }
}

} // namespace

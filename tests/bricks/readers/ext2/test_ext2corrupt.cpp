// The reader over the damaged images of e2fsprogs's own test suite (gzip-compressed file system
// images, up to some 80 MB unpacked): each is refused with a reason, or read as far as it goes,
// without a crash, a hang or a read outside the image.
#include "bricks/readers/ext2/ext3folderfile.h"
#include "bricks/readers/ext2/partitionscaner.h"
#include "tests/support/shareddata.h"

#include <deque>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <set>
#include <zlib.h>

namespace {

constexpr size_t kMaxImageBytes = 256u << 20;
constexpr int kMaxFolders = 2000;
constexpr int kMaxFiles = 2000;
constexpr uint64_t kHeadBytes = 256u << 10;

QString corruptDir()
{
    return ovtest::sharedDataDir() + "/ext2-corrupt";
}

std::vector<std::string> imageNames()
{
    std::vector<std::string> names;
    for (const QString& n : QDir(corruptDir()).entryList({"*.img.gz"}, QDir::Files, QDir::Name))
        names.push_back(n.toStdString());
    return names;
}

// Unpacks a gzip file, refusing anything larger than the bound.
bool gunzip(const QString& path, std::vector<uint8_t>& out)
{
    gzFile in = gzopen(path.toLocal8Bit().constData(), "rb");
    if (!in)
        return false;
    out.clear();
    std::vector<uint8_t> chunk(1 << 20);
    int n = 0;
    while ((n = gzread(in, chunk.data(), unsigned(chunk.size()))) > 0 && out.size() <= kMaxImageBytes)
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    const bool ok = n == 0 && out.size() <= kMaxImageBytes;
    gzclose(in);
    return ok;
}

class CPlainVolume : public CExt3Volume
{
protected:
    bool OnOpened() override { return true; }
};

// Reads the head and the tail of a file in odd-sized pieces, and maps its first blocks.
void readFile(CExt3Volume& volume, uint32_t inode)
{
    CExt3File file(&volume, inode);
    if (!file.Rewind())
        return;
    std::vector<uint8_t> buf(5000);
    const uint64_t head = std::min(file.Size(), kHeadBytes);
    for (uint64_t done = 0; done < head;) {
        size_t n = 0;
        const size_t want = size_t(std::min<uint64_t>(4099, head - done));
        if (!file.Read(buf.data(), want, n) || n == 0)
            break;
        done += n;
    }
    if (file.Size() > 1000) {
        file.Rewind();
        size_t n = 0;
        if (file.Seek(file.Size() - 1000))
            file.Read(buf.data(), 1000, n);
    }
    uint32_t block = 0;
    for (uint64_t i = 0; i < std::min<uint64_t>(file.BlockCount(), 3000); ++i)
        file.MapBlock(i, block);
}

// Walks the folder tree breadth first, each folder once, reading every regular file met.
void walk(CExt3Volume& volume)
{
    std::set<uint32_t> seen{kRootInode};
    std::deque<uint32_t> folders{kRootInode};
    int foldersRead = 0, filesRead = 0;
    while (!folders.empty() && foldersRead < kMaxFolders) {
        CExt3FolderFile folder(&volume, folders.front());
        folders.pop_front();
        ++foldersRead;
        if (!folder.Rewind())
            continue;
        QList<TExt3FolderEntry> subs, files;
        folder.ListEntries(kExt2FileTypeFolder, subs);
        folder.ListEntries(kExt2FileTypeRegular, files);
        for (const TExt3FolderEntry& e : subs) {
            if (seen.insert(e.inode).second)
                folders.push_back(e.inode);
        }
        for (const TExt3FolderEntry& e : files) {
            if (filesRead < kMaxFiles && seen.insert(e.inode).second) {
                ++filesRead;
                readFile(volume, e.inode);
            }
        }
    }
}

class CorruptImages : public ::testing::TestWithParam<std::string>
{
};

TEST_P(CorruptImages, AreRefusedOrReadSafely)
{
    std::vector<uint8_t> image;
    ASSERT_TRUE(gunzip(corruptDir() + "/" + QString::fromStdString(GetParam()), image));
    const std::span<const uint8_t> bytes(image);

    TPartitionInfo whole; // the image is the partition
    CExt3PartitionScaner scanner;
    const bool scanned = scanner.Open(whole, std::make_unique<CMemoryDrive>(bytes));
    CPlainVolume volume;
    const bool opened = volume.Open(whole, std::make_unique<CMemoryDrive>(bytes));
    if (!opened) {
        EXPECT_FALSE(volume.ErrorText().isEmpty());
        RecordProperty("refused", volume.ErrorText().toStdString());
        return;
    }
    EXPECT_TRUE(scanned) << scanner.ErrorText().toStdString();
    walk(volume);
    RecordProperty("read", "yes");
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorruptImages);
INSTANTIATE_TEST_SUITE_P(E2fsprogs, CorruptImages, ::testing::ValuesIn(imageNames()), [](const auto& info) {
    std::string name = info.param.substr(0, info.param.find('.'));
    for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
});

TEST(CorruptImageFolder, IsPresent)
{
    OV_REQUIRE_SHARED_DATA(corruptDir(), "the damaged ext2 images");
    EXPECT_FALSE(imageNames().empty());
}

// Without the images the check above skips with the folder named, except under continuous
// integration, where it fails: a clone without the data must not pass as if it had been checked.
TEST(CorruptImageFolder, MissingImagesFailUnderCiAndAreNamedElsewhere)
{
    if (qEnvironmentVariableIsSet("OV_TEST_INNER_RUN"))
        GTEST_SKIP() << "inside the run below";
    const QString missing = ovtest::tempDir() + "/no-shared-data";
    const QByteArray ci = qgetenv("CI"), dataDir = qgetenv("OV_SHARED_DATA_DIR");
    qputenv("OV_SHARED_DATA_DIR", missing.toLocal8Bit());
    qputenv("OV_TEST_INNER_RUN", "1");
    const struct
    {
        const char* ci;
        bool passes;
        const char* says;
    } cases[] = {{"true", false, "CI=true"}, {"", true, "SKIPPED"}, {"false", true, "SKIPPED"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ci);
        qputenv("CI", c.ci);
        const auto r = ovtest::run(QCoreApplication::applicationFilePath(),
                                   {"--gtest_filter=CorruptImageFolder.IsPresent"});
        const QString out = QString::fromLocal8Bit(r.out + r.err);
        EXPECT_EQ(r.exitCode == 0, c.passes) << out.toStdString();
        EXPECT_TRUE(out.contains(missing + "/ext2-corrupt")) << out.toStdString();
        EXPECT_TRUE(out.contains(c.says)) << out.toStdString();
    }
    qunsetenv("OV_TEST_INNER_RUN");
    const auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("CI", ci);
    restore("OV_SHARED_DATA_DIR", dataDir);
}

} // namespace

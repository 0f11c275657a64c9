#pragma once

#include "tests/support/testenv.h"
#include "tests/support/bricks/probebrick.h"
#include "platform/diduda/workerthread.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/readers/file/filereader.h"
#include "bricks/readers/file/readerblocks.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// Archives made by vrc3gen for the reader's tests, and what a walk of their bytes finds.
namespace fixture {

// Runs vrc3gen with the arguments and the output last.
bool generate(const QString& out, const QStringList& args);
QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);

// One data record as it stands in an archive: the start time of the chunk it belongs to and its
// bytes, head included.
struct TRecord
{
    uint32_t chunkTime = 0;
    uint8_t channel = 0;
    QByteArray bytes;
    bool operator==(const TRecord&) const = default;
};
// An archive built in memory: a header (video channels 0 to 7, sound 16, texts 128 and 250),
// then one chunk per entry, each an index block and its records.
struct TRecordSpec
{
    uint8_t channel = 0;
    uint8_t flags = 0; // bits 0-4 the activity value
    QByteArray bytes;
};
struct TChunkSpec
{
    uint32_t time = 0;
    std::vector<TRecordSpec> records;
};
QByteArray buildArchive(const std::vector<TChunkSpec>& chunks, bool withHeader = true);
// The header buildArchive writes, to start from for archives with a header of their own.
vrc3::TVrc3Header fixtureHeader();
QByteArray buildArchive(const vrc3::TVrc3Header& header, const std::vector<TChunkSpec>& chunks);
// Chunks every 3 seconds from start, each with a video record of `videoBytes` bytes on channel 0.
std::vector<TChunkSpec> plainChunks(uint32_t start, int count, int videoBytes = 200);

// Every whole record of the bytes, in stream order (records cut off by the end are left out).
std::vector<TRecord> intactRecords(const QByteArray& archive);
// The chunk times of the bytes' index blocks (end markers left out).
std::vector<uint32_t> indexTimes(const QByteArray& archive);

// Records by the start of their chunk (ms) and their channel, as brickdump plays them: its data
// lines counted under each channel's latest chunk start (chunk starts out of order fail the test),
// and the intact records of archive files.
using TCounts = std::map<std::pair<uint64_t, int>, int>;
TCounts playedCounts(const QByteArray& out);
TCounts recordCounts(const QStringList& files);

} // namespace fixture

// A file reader on a worker thread between two probes: the "source" owns it (receives what it
// sends upstream) and the "parser" is connected after it (receives its data and notifications
// and sends it commands). Indexing uses the stand-in parser plug-in of this folder.
class ReaderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CVrc3FileReader* makeReader(const QString& path, const QString& cacheDir = {});
    void destroyReader();
    void send(const cMemBlock& command) { mReader->enqueueControl(command); }
    void flush() { mThread.GetReceiver()->Flush(20000); }

    // Commands as the source and the parser send them.
    void chunkRequest(uint64_t timeMs, uint32_t mode);
    void parserChunkRequest(const TVRC3ChunkInfo& info);
    void play(uint64_t timeMs, uint8_t direction);
    void archivesRequest();

    // What the parser probe received, by kind and notification sub-kind.
    std::vector<cMemBlock> notifications(uint32_t subKind) const;
    std::vector<cMemBlock> rawBlocks() const;
    std::vector<TNotifyMessage> messages() const;
    std::vector<cMemBlock> sourceCommands(uint32_t kind) const;
    bool waitNotifications(uint32_t subKind, size_t count, int timeoutMs = ovtest::kPatienceMs);
    bool waitRaw(size_t count, int timeoutMs = ovtest::kPatienceMs);
    bool waitSource(uint32_t kind, size_t count, int timeoutMs = ovtest::kPatienceMs);
    // The offer of the last "IRN3".
    TVRC3ChunkInfo lastOffer() const;
    QByteArray lastRaw() const;

    cWorkerThread mThread;
    CVrc3FileReader* mReader = nullptr;
    std::unique_ptr<CProbeBrick> mSource;
    std::unique_ptr<CProbeBrick> mParser;
};

#pragma once

// A saver between a probe brick standing for its source (which receives the saver's commands)
// and one standing for the engine (which receives "SPrc" and "SFin"), all driven by hand on a
// receiver of the test's own thread; blocks of the parser's kinds are built here.
#include "bricks/sources/saver/aviconverter.h"
#include "bricks/sources/saver/saver.h"

#include "platform/diduda/brick.h"
#include "platform/diduda/workerthread.h"
#include "bricks/messages/catalogue/blocks.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/streamreader.h"
#include "tests/support/bricks/blockkinds.h"
#include "tests/support/bricks/probebrick.h"
#include "tests/support/testenv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace savertest {

// Blocks as the parser sends them.
inline cMemBlock headerBlock(const HDR_T& header)
{
    return cHeaderBlock(&header);
}
inline cMemBlock indexBlock(uint32_t seconds, const QByteArray& items = {})
{
    IDX_T index;
    index.time = seconds;
    index.count = uint8_t(items.size());
    return cIndexBlock(index, items.constData(), uint32_t(items.size()));
}
// A whole record; for video the first four bytes are its video head, which L does not count.
inline cMemBlock recordBlock(uint32_t kind, uint8_t channel, const QByteArray& bytes, uint8_t flags = 0xC0)
{
    DATA_T head;
    head.length = uint16_t(bytes.size() - (kind == mk::kVRC3Video ? 4 : 0));
    head.flags = flags;
    head.channel = channel;
    return cDataBlock(head, bytes.constData(), uint32_t(bytes.size()), kind);
}
inline cMemBlock tagBlock(uint32_t subKind, uint64_t timeMs)
{
    TStreamTag tag;
    tag.time = timeMs;
    tag.subKind = subKind;
    return cStreamTagBlock(&tag);
}
inline cMemBlock resetBlock(uint64_t timeMs)
{
    TVRC3ResetNotify reset;
    reset.play.time = timeMs;
    return cNotifyBlock<TVRC3ResetNotify>(&reset);
}
inline cMemBlock commandBlock(uint32_t kind)
{
    const uint32_t unused = 0;
    return cCommandBlock<uint32_t, 0>(&unused, sizeof unused, kind);
}

// A header with video on the given cameras (codec "mp4v") and IMA sound on 16.
inline HDR_T header(std::initializer_list<int> cameras, const QByteArray& name = "test")
{
    HDR_T h;
    h.name = name;
    for (int c : cameras) {
        h.streams[size_t(c)] = {uint8_t(c), 1, "mp4v", "cam " + QByteArray::number(c), ""};
    }
    h.streams[16] = {16, 2, "ima1", "mic", "-rate=8000 "};
    h.texts[1] = "utf8";
    h.texts[2] = "UTC+0";
    return h;
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The blocks of a file in stream order; the items' views point into the bytes it keeps.
struct TWalk : std::vector<vrc3::cVrc3StreamReader::TItem>
{
    QByteArray bytes;
};

inline TWalk walk(QByteArray bytes)
{
    TWalk w;
    w.bytes = std::move(bytes);
    vrc3::cVrc3StreamReader reader(
        {reinterpret_cast<const uint8_t*>(w.bytes.constData()), size_t(w.bytes.size())});
    for (vrc3::cVrc3StreamReader::TItem item; reader.next(item);)
        w.push_back(item);
    return w;
}

class SaverFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = ovtest::tempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(mFolder);
        qputenv(VideoSaving::kConverterEnv, OV_TEST_FAKE_VRCTOAVI);
        qputenv("FAKE_VRCTOAVI_LOG", (mFolder + "/converter.log").toUtf8());
        qunsetenv("FAKE_VRCTOAVI_MODE");
        mParams.start = 1000000;
        mParams.end = 1009000;
        mParams.partSize = 1u << 30;
        mParams.channel = 3;
        mParams.path = mFolder + "/rec.vrc3";
    }

    // Builds the saver (after the parameters are set) between source and engine.
    void Build()
    {
        if (!mBuilt) {
            Create(mSource, {});
            Create(mEngine, {});
            mBuilt = true;
        }
        TBrickConfig config;
        TBrickConfig::PutPointer(config.param, &mParams);
        mSaver = std::make_unique<CVRC3Saver>();
        Create(*mSaver, config);
        mSaver->ConnectAfter(&mSource);
        mEngine.ConnectAfter(mSaver.get());
    }

    // "Save", then the reader's reset: the first file is open and the first chunk asked for.
    void Start()
    {
        mSaver->onCtrl(commandBlock(mk::kSave));
        mSaver->onNotify(resetBlock(mParams.start));
    }

    // One chunk of `seconds` at `startMs` as the parser sends it: index, start tag, records, finish.
    void Chunk(uint64_t startMs, const std::vector<cMemBlock>& records, uint64_t lengthMs = vrc3::kChunkMs)
    {
        mSaver->onData(indexBlock(uint32_t(startMs / 1000)));
        mSaver->onData(tagBlock(mk::kTagStart, startMs));
        for (const cMemBlock& r : records)
            mSaver->onData(r);
        mSaver->onData(tagBlock(mk::kTagFinish, startMs + lengthMs - 30));
    }

    std::vector<cMemBlock> Commands() { return mSource.TakeCommands(); }
    std::vector<cMemBlock> Reports() { return mEngine.TakeData(); }

    // True once the saver has sent "SFin"; what it sent stays for Reports().
    bool SaveFinished()
    {
        while (mEngine.DoData()) {
        }
        for (const CProbeBrick::Arrival& a : mEngine.Arrivals())
            if (a.type == mk::kSaveFinished)
                return true;
        return false;
    }

    // The archive files in the test's folder, by name.
    QStringList Saved() const { return QDir(mFolder).entryList({QStringLiteral("*.vrc3")}, QDir::Files, QDir::Name); }

    // The i32 of the last "SFin", or nothing when none came.
    std::optional<int32_t> Finished(const std::vector<cMemBlock>& reports)
    {
        const auto fin = ofKind(reports, mk::kSaveFinished);
        if (fin.empty())
            return std::nullopt;
        return *payloadOf<int32_t>(fin.back());
    }

    QStringList ConverterRuns()
    {
        QStringList lines =
            QString::fromUtf8(readAll(mFolder + "/converter.log")).split('\n', Qt::SkipEmptyParts);
        return lines;
    }

    QString mFolder;
    VideoSaving::TSaverParams mParams;
    cWorkerThreadReceiver mReceiver;
    CProbeBrick mSource;
    CProbeBrick mEngine;
    std::unique_ptr<CVRC3Saver> mSaver;

private:
    bool mBuilt = false;

    void Create(CBrick& brick, TBrickConfig config)
    {
        config.queue = &mReceiver;
        brick.SetStopped(true);
        brick.Create(config);
    }
};

} // namespace savertest

/*
 * Makes archives with the vrc3gen tool and plays them back through the brickdump player, so tests
 * can look at the blocks a channel ends with. A collector handed to the player copies the sound,
 * encoded text and raw binary blocks as plain bytes, and TBlock::block() later builds a block of
 * the matching class from such a copy.
 */
#include "tests/viewer/enginedata/chainfixture.h"

#include "bricks/messages/catalogue/blocks.h"
#include "platform/gantry/brickloader.h"
#include "tests/support/testenv.h"
#include "tools/brickdump/decodeattach.h"
#include "tools/brickdump/player.h"

#include <gtest/gtest.h>

#include <QMap>

#include <cstring>
#include <mutex>

namespace chainfixture {

namespace {

// Payload is a Head followed by data, so it must hold at least sizeof(Head) bytes. The head is
// copied out because the byte array need not be aligned for it.
template <class Block, class Head> cMemBlock remade(const QByteArray& payload)
{
    Head head;
    std::memcpy(&head, payload.constData(), sizeof(Head));
    return Block(head, payload.constData() + sizeof(Head),
                 uint32_t(payload.size() - qsizetype(sizeof(Head))));
}

// Other kinds are dropped before the lock is taken. The list is borrowed and must outlive the
// collector.
class cCollector : public cDumpOutput
{
public:
    explicit cCollector(std::vector<TBlock>& out) : mOut(out) {}
    void Block(uint32_t channel, const cMemBlock& block) override
    {
        const uint32_t kind = block.GetType();
        if (kind != mk::kRawSound && kind != mk::kEncodedText && kind != mk::kRawBinary)
            return;
        const std::lock_guard<std::mutex> lock(mMutex);
        mOut.push_back({channel, kind,
                        QByteArray(static_cast<const char*>(block.GetData()), qsizetype(block.GetSize()))});
    }

private:
    std::mutex mMutex;
    std::vector<TBlock>& mOut;
};

} // namespace

QString archive(const QString& name, const QStringList& genArgs)
{
    static QMap<QString, QString> made;
    // The name alone is the key: a second call with other genArgs still gets the first file.
    if (made.contains(name))
        return made[name];
    const QString path = ovtest::tempDir() + QLatin1Char('/') + name + QStringLiteral(".vrc3");
    const auto r = ovtest::run(QStringLiteral("vrc3gen"), genArgs + QStringList{path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    made[name] = path;
    return path;
}

cMemBlock TBlock::block() const
{
    switch (kind) {
    case mk::kRawSound:
        return remade<cSoundBlock, TSoundData>(payload);
    case mk::kEncodedText:
        return remade<cEncodedTextBlock, TEncodedText>(payload);
    case mk::kRawBinary:
        return remade<cRawBinaryBlock, TRawBinaryData>(payload);
    default:
        return cMemBlock();
    }
}

// Blocks are appended to out, which is not cleared. Play needs the probe that Probe fills, so a
// failed Probe ends the call.
bool play(const QString& archive, const std::vector<uint32_t>& channels, bool decode,
          std::vector<TBlock>& out, QString& error)
{
    CBrickLoader::SetPluginFolder(ovtest::brickDir());
    cCollector output(out);
    cDumpPlayer player(output);
    if (decode)
        player.SetAttach(decodeAttach());
    TDumpProbe probe;
    TDumpPlayRequest request;
    request.source = archive;
    request.channels = channels;
    return player.Probe(archive, probe, error) && player.Play(request, probe, error);
}

} // namespace chainfixture

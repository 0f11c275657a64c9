/*
 * Handles sources that are plain paths: a path that exists becomes the reader's configuration, and
 * the shared reader probe runs with rules for archive files.
 */
#include "tools/brickdump/fileprobe.h"

#include "bricks/messages/catalogue/blocks.h"
#include "tools/brickdump/readerprobe.h"
#include "viewer/engine/sourceconfig.h"

#include <QFileInfo>

namespace dumpfile {

bool SourceConfig(const QString& source, TBrickConfig& c, QString& error)
{
    // Checked first, so a mistyped path gives a clear error before any brick is created.
    if (!QFileInfo::exists(source)) {
        error = QStringLiteral("%1: no such file or folder").arg(source);
        return false;
    }
    sourceconfig::Folder(source, c);
    return true;
}

bool Probe(cWorkerThreadReceiver* queue, const QString& source, int timeoutMs, std::vector<CBrick*>& made,
           TDumpProbe& probe, QString& error)
{
    TBrickConfig c;
    if (!SourceConfig(source, c, error))
        return false;
    CBrick* reader = dumpprobe::CreateReader(queue, c, "file", made, error);
    if (!reader)
        return false;
    dumpprobe::TReaderProbeRules rules;
    rules.listing = QStringLiteral("listing the archive");
    // Only the "no archive" message gets a text here; every other code gives an empty one.
    rules.failure = [](const TNotifyMessage& m) {
        return m.code == mk::kMsgNoArchive ? QStringLiteral("no archive in it") : QString();
    };
    rules.watchReader = true;
    // Asks for the start of the last chunk, not the end of the list's range, as the last time.
    rules.lastChunkStart = true;
    return dumpprobe::Probe(queue, reader, source, timeoutMs, made, probe, error, rules);
}

} // namespace dumpfile

/*
 * Handles sources that begin with "disk:": the text after the prefix becomes the reader's
 * configuration, and the shared reader probe runs with this source's own messages.
 */
#include "tools/brickdump/diskprobe.h"

#include "bricks/messages/catalogue/blocks.h"
#include "tools/brickdump/readerprobe.h"
#include "viewer/engine/sourceconfig.h"

namespace dumpdisk {

namespace {

const QLatin1StringView kPrefix("disk:");

} // namespace

bool IsDiskSource(const QString& source)
{
    return source.startsWith(kPrefix);
}

bool SourceConfig(const QString& source, TBrickConfig& c, QString&)
{
    // "disk:" has five characters, so "disk:abc@x" passes on "abc@x". Nothing is checked here,
    // which is why Probe can ignore the result.
    sourceconfig::Disk(source.mid(kPrefix.size()), c);
    return true;
}

bool Probe(cWorkerThreadReceiver* queue, const QString& source, int timeoutMs, std::vector<CBrick*>& made,
           TDumpProbe& probe, QString& error)
{
    TBrickConfig c;
    SourceConfig(source, c, error);
    CBrick* reader = dumpprobe::CreateReader(queue, c, "disk", made, error);
    if (!reader)
        return false;
    dumpprobe::TReaderProbeRules rules;
    rules.listing = QStringLiteral("listing the recordings");
    rules.noEntries = QStringLiteral("no recorder disk with recordings");
    // An empty text for every message: this source adds no failure wording of its own.
    rules.failure = [](const TNotifyMessage&) { return QString(); };
    return dumpprobe::Probe(queue, reader, source, timeoutMs, made, probe, error, rules);
}

} // namespace dumpdisk

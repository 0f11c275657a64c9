/*
 * Finds out what each plug-in accepts by trial: every row of the word table is expanded into
 * configurations with one word per field, and each is passed to the plug-in's create function,
 * where a non-null brick counts as acceptance. The bricks of one plug-in are collected while its
 * lines are written and destroyed before the next plug-in is asked.
 */
#include "tools/brickdump/pluginreport.h"

#include "platform/diduda/brick.h"
#include "platform/diduda/workerthread.h"
#include "platform/gantry/brickloader.h"
#include "bricks/messages/config/brickwords.h"

#include <QString>

#include <vector>

namespace {

// Zero stands for a word the row does not test, so it is shown as a wildcard.
QString word(uint32_t w)
{
    return w ? QString::fromStdString(fourccText(w)) : QStringLiteral("*");
}

// Every combination of a row's listed words; a word the row does not test is left 0.
std::vector<TBrickConfig> configurationsOf(const TBrickWords& row)
{
    // An untested set yields the one-element list {0} and not an empty list, because an empty one
    // would run its loop zero times and lose the whole row. Two input formats, one input kind, an
    // untested output format and three output kinds give 2 * 1 * 1 * 3 = 6 configurations.
    std::vector<TBrickConfig> out;
    auto list = [](const TWordSet& s) {
        return s.tested() ? std::vector<uint32_t>(s.words, s.words + s.count) : std::vector<uint32_t>{0};
    };
    for (uint32_t inFormat : list(row.inFormat))
        for (uint32_t inKind : list(row.inKind))
            for (uint32_t outFormat : list(row.outFormat))
                for (uint32_t outKind : list(row.outKind)) {
                    TBrickConfig c;
                    c.inFormat = inFormat;
                    c.inKind = inKind;
                    c.outFormat = outFormat;
                    c.outKind = outKind;
                    out.push_back(c);
                }
    return out;
}

} // namespace

void reportPlugins(QTextStream& out)
{
    const QString folder = CBrickLoader::PluginFolder();
    const auto plugins = CBrickLoader::Plugins();
    out << "plug-in folder: " << folder << "\n";
    for (const QString& failure : CBrickLoader::Failures())
        out << "not a plug-in: " << failure << "\n";
    if (plugins.empty()) {
        out << "no plug-ins\n";
        return;
    }

    // The bricks made while asking live on a thread of their own and are destroyed there.
    cWorkerThread thread;
    thread.create();
    for (const CBrickLoader::Plugin& plugin : plugins) {
        out << plugin.fileName << "\n";
        int accepted = 0;
        std::vector<CBrick*> made;
        for (const TBrickWords& row : kBrickWordTable) {
            for (TBrickConfig config : configurationsOf(row)) {
                // The expansion fills in only the four words, so the queue is set here before the
                // plug-in sees the configuration.
                config.queue = thread.GetReceiver();
                CBrick* brick = plugin.create(&config);
                if (!brick)
                    continue;
                made.push_back(brick);
                ++accepted;
                out << "  " << word(config.inFormat) << "/" << word(config.inKind) << " -> "
                    << word(config.outFormat) << "/" << word(config.outKind) << "  (" << row.brick << ")\n";
            }
        }
        if (!accepted)
            out << "  accepts none of the suite's configurations\n";
        for (CBrick* brick : made)
            destroyBrick(brick);
        thread.GetReceiver()->Flush(10000);
    }
}

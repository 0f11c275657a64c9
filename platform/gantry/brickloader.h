#pragma once

#include "platform/gantry/export.h"
#include "platform/diduda/brickentry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Finds brick plug-ins and asks them for bricks. The plug-in folder is the environment variable
// OSTROVID_BRICK_DIR when set, else "<program folder>/bricks"; SetPluginFolder overrides both.
// Plug-ins are loaded when first needed, in name order: a brick request loads them up to the first
// that accepts it, the list loads them all. They stay loaded for the life of the process (their
// bricks and pooled blocks use their code until the very end).
class GANTRY_EXPORT CBrickLoader
{
public:
    struct Plugin
    {
        QString fileName; // e.g. "libVRC3Parser.so"
        QString path;
        CreateBrickProc create = nullptr;
    };

    // Sets the configuration's class word, offers the configuration to every plug-in's CreateBrick
    // in file-name order and returns the first brick made (already created); null when no
    // plug-in accepts it. Name order alone does not keep a source from taking its reader's
    // configuration ("libVRC3FileSource.so" sorts before "libVRC3NetReader.so"), so source
    // plug-ins refuse the reader, parser and stream classes themselves.
    static CBrick* CreateBrick(uint32_t brickClass, TBrickConfig& config);

    // The plug-ins of the folder in the order they are asked, loading them on first use.
    static std::vector<Plugin> Plugins();
    // Files of the folder that looked like plug-ins but could not be used, with the reason.
    static QStringList Failures();

    static QString PluginFolder();
    // Use another folder from now on (tests, tools); an empty text returns to the default.
    static void SetPluginFolder(const QString& folder);
};

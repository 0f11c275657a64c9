#include "platform/gantry/brickloader.h"

#include "platform/gantry/debuglog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <map>
#include <memory>
#include <mutex>

namespace {

// A folder's plug-ins, each loaded the first time a brick is asked of it (or the whole list is
// asked for): a program that plays an archive never loads the decoders it does not use.
struct LoadedFolder
{
    QFileInfoList candidates; // library files of the folder, in name order
    size_t tried = 0;         // candidates looked at so far, in order
    std::vector<CBrickLoader::Plugin> plugins;
    std::vector<size_t> pluginOf; // for each candidate tried: its index in plugins, or npos
    QStringList failures;
    // Deleting a QLibrary does not unload it; the objects are only kept for tidiness.
    std::vector<std::unique_ptr<QLibrary>> libraries;
};

struct LoaderState
{
    std::mutex mutex;
    QString folderOverride;
    // Every folder ever loaded stays: its libraries are never unloaded.
    std::map<QString, std::unique_ptr<LoadedFolder>> folders;
};

LoaderState& state()
{
    static LoaderState s;
    return s;
}

QString defaultFolder()
{
    const QByteArray env = qgetenv("OSTROVID_BRICK_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    QString programFolder = QCoreApplication::instance()
                                ? QCoreApplication::applicationDirPath()
                                : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return programFolder + QStringLiteral("/bricks");
}

std::unique_ptr<LoadedFolder> listFolder(const QString& folder)
{
    auto listed = std::make_unique<LoadedFolder>();
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        if (QLibrary::isLibrary(file.fileName()))
            listed->candidates.append(file);
    return listed;
}

// Loads the next candidate of the folder; false when all have been tried.
bool loadNext(LoadedFolder& loaded)
{
    if (loaded.tried >= size_t(loaded.candidates.size()))
        return false;
    const QFileInfo& file = loaded.candidates[qsizetype(loaded.tried++)];
    auto library = std::make_unique<QLibrary>(file.absoluteFilePath());
    library->setLoadHints(QLibrary::PreventUnloadHint);
    auto create = reinterpret_cast<CreateBrickProc>(library->resolve(kCreateBrickSymbol));
    if (!create) {
        loaded.failures << file.fileName() + QStringLiteral(": ") + library->errorString();
        cDebugLog::Write_to_log(
            QStringLiteral("CBrickLoader: %1 skipped: %2").arg(file.absoluteFilePath(), library->errorString()));
        loaded.pluginOf.push_back(size_t(-1));
        return true;
    }
    loaded.pluginOf.push_back(loaded.plugins.size());
    loaded.plugins.push_back({file.fileName(), file.absoluteFilePath(), create});
    loaded.libraries.push_back(std::move(library));
    return true;
}

LoadedFolder& currentFolder(LoaderState& s)
{
    const QString folder = s.folderOverride.isEmpty() ? defaultFolder() : s.folderOverride;
    auto& slot = s.folders[QDir::cleanPath(folder)];
    if (!slot)
        slot = listFolder(folder);
    return *slot;
}

LoadedFolder& wholeFolder(LoaderState& s)
{
    LoadedFolder& loaded = currentFolder(s);
    while (loadNext(loaded)) {
    }
    return loaded;
}

// The create entry of the folder's n-th candidate, loading candidates up to it; false past the
// last one. A candidate that is no plug-in gives true with a null entry.
bool candidateEntry(size_t n, CreateBrickProc& create)
{
    LoaderState& s = state();
    std::lock_guard lock(s.mutex);
    LoadedFolder& loaded = currentFolder(s);
    while (loaded.tried <= n)
        if (!loadNext(loaded))
            return false;
    const size_t p = loaded.pluginOf[n];
    create = p == size_t(-1) ? nullptr : loaded.plugins[p].create;
    return true;
}

} // namespace

CBrick* CBrickLoader::CreateBrick(uint32_t brickClass, TBrickConfig& config)
{
    config.brickClass = brickClass;
    CreateBrickProc create = nullptr;
    for (size_t n = 0; candidateEntry(n, create); ++n)
        if (create)
            if (CBrick* brick = create(&config))
                return brick;
    return nullptr;
}

std::vector<CBrickLoader::Plugin> CBrickLoader::Plugins()
{
    LoaderState& s = state();
    std::lock_guard lock(s.mutex);
    return wholeFolder(s).plugins;
}

QStringList CBrickLoader::Failures()
{
    LoaderState& s = state();
    std::lock_guard lock(s.mutex);
    return wholeFolder(s).failures;
}

QString CBrickLoader::PluginFolder()
{
    LoaderState& s = state();
    std::lock_guard lock(s.mutex);
    return s.folderOverride.isEmpty() ? defaultFolder() : s.folderOverride;
}

void CBrickLoader::SetPluginFolder(const QString& folder)
{
    LoaderState& s = state();
    std::lock_guard lock(s.mutex);
    s.folderOverride = folder;
}

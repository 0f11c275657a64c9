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

struct LoadedFolder
{
    std::vector<CBrickLoader::Plugin> plugins;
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

std::unique_ptr<LoadedFolder> loadFolder(const QString& folder)
{
    auto loaded = std::make_unique<LoadedFolder>();
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        if (!QLibrary::isLibrary(file.fileName()))
            continue;
        auto library = std::make_unique<QLibrary>(file.absoluteFilePath());
        library->setLoadHints(QLibrary::PreventUnloadHint);
        auto create = reinterpret_cast<CreateBrickProc>(library->resolve(kCreateBrickSymbol));
        if (!create) {
            loaded->failures << file.fileName() + QStringLiteral(": ") + library->errorString();
            cDebugLog::Write_to_log(QStringLiteral("CBrickLoader: %1 skipped: %2")
                                        .arg(file.absoluteFilePath(), library->errorString()));
            continue;
        }
        loaded->plugins.push_back({file.fileName(), file.absoluteFilePath(), create});
        loaded->libraries.push_back(std::move(library));
    }
    return loaded;
}

LoadedFolder& currentFolder(LoaderState& s)
{
    const QString folder = s.folderOverride.isEmpty() ? defaultFolder() : s.folderOverride;
    auto& slot = s.folders[QDir::cleanPath(folder)];
    if (!slot)
        slot = loadFolder(folder);
    return *slot;
}

} // namespace

CBrick* CBrickLoader::CreateBrick(uint32_t brickClass, TBrickConfig& config)
{
    config.brickClass = brickClass;
    for (const Plugin& plugin : Plugins())
        if (CBrick* brick = plugin.create(&config))
            return brick;
    return nullptr;
}

std::vector<CBrickLoader::Plugin> CBrickLoader::Plugins()
{
    LoaderState& s = state();
    std::lock_guard lock(s.mutex);
    return currentFolder(s).plugins;
}

QStringList CBrickLoader::Failures()
{
    LoaderState& s = state();
    std::lock_guard lock(s.mutex);
    return currentFolder(s).failures;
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

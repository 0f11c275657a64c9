#pragma once

// Driving an export tool as a user does: steps run from the tool's own event loops, screenshots,
// and the settings folders a run starts from.
#include "settings/inifile/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace exporttest {

// Steps run from the event loops of the program under test, each once its widget is up.
class cUserScript : public QObject
{
public:
    using TStep = std::function<bool()>; // true when done
    explicit cUserScript(QList<TStep> steps) : mSteps(std::move(steps))
    {
        connect(&mTimer, &QTimer::timeout, this, [this] {
            if (!mSteps.isEmpty() && mSteps.first()())
                mSteps.removeFirst();
        });
        mTimer.start(10);
    }
    bool finished() const { return mSteps.isEmpty(); }

private:
    QList<TStep> mSteps;
    QTimer mTimer;
};

inline void saveShot(QWidget* w, const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(folder);
    w->grab().save(folder + '/' + name);
}

// The tools' settings live below root: a program-folder file with a version text, and the
// user's folder empty; false when the program-folder file cannot be written.
inline bool useToolFolders(const QString& root)
{
    QDir().mkpath(root + "/program");
    QFile program(root + "/program/settings.ini");
    if (!program.open(QIODevice::WriteOnly))
        return false;
    program.write("[common]\noptions_version=test build\n");
    program.close();
    CIniFile::UseFolders(root + "/user", root + "/program");
    return true;
}

} // namespace exporttest

#pragma once

#include "render/drawengine_export.h"
#include "render/fonts/fontinfo.h"

#include <functional>
#include <QList>
#include <QString>

// Runs the atlas generator once for each of a list of font keys, all at once, and
// waits for them behind a modal progress dialog. Each generator reports its progress on its
// standard output; one that cannot start, ends, or stays silent for the stall limit counts as
// finished, so the wait always ends.
class DRAWENGINE_EXPORT cFontMapGenerator
{
public:
    static constexpr int kDefaultStallMs = 60000;

    cFontMapGenerator(const QString& program, const QString& folder);

    // The generator beside the running program.
    static QString defaultProgram();

    void setStallLimit(int ms) { mStallMs = ms; }
    // Called with each new value the dialog shows.
    void setProgressListener(std::function<void(int)> listener) { mListener = std::move(listener); }
    void run(const QList<cFontInfo>& keys);

    // The values the dialog showed, in order (each change once).
    const QList<int>& shownProgress() const { return mShown; }

private:
    QString mProgram;
    QString mFolder;
    int mStallMs = kDefaultStallMs;
    QList<int> mShown;
    std::function<void(int)> mListener;
};

#pragma once

#include "tools/engineplay/enginesession.h"
#include "tools/engineplay/playoptions.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdio>
#include <map>

// One engineplay run: the seeks of --at, then the play, printing a line for every picture and
// for every seek. Runs in the main thread's event loop.
class cPlayRun
{
public:
    // `waitMs`: how long a seek's pictures, or the first picture of a play, are waited for.
    cPlayRun(cEngineSession& session, const TPlayOptions& options, int waitMs, std::FILE* out);

    // False, with the error, when the source's pictures do not come within the wait.
    bool Run(const TPlaySource& source, QString& error);

private:
    using Clock = std::chrono::steady_clock;

    void picture(const TPlayPicture& picture);
    bool seek(int64_t ms, QString& error);
    bool play(const TPlaySource& source, bool fromStart, QString& error);
    // Runs the event loop until `done` holds or `ms` passed; true when it held.
    bool waitFor(const std::function<bool()>& done, int ms);
    QString silence(const QString& what) const;

    cEngineSession& mSession;
    const TPlayOptions& mOptions;
    int mWaitMs;
    std::FILE* mOut;

    int64_t mSeekMs = -1; // the seek being waited for
    Clock::time_point mSeekStart;
    std::map<uint32_t, Clock::time_point> mTarget; // channels whose picture for the seek came
    int mPictures = 0;
    std::map<uint32_t, VRCMessage> mLastMessage; // for an error that names why nothing came
    bool mRangeKnown = false;
    int64_t mRangeStart = 0;
};

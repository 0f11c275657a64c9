#pragma once

#include "diduda/brick.h"

#include <QString>

#include <cstdint>

namespace VideoSaving {

// What the archive source's caller asks to be saved. The source puts a pointer to this record at
// the start of the saver's parameter text; the saver copies it while it is created, so the record
// need live only until CreateSaver returns.
struct Params
{
    uint64_t start = 0;              // first time to save, ms
    uint64_t end = 0;                // time at which saving stops, ms
    uint32_t partSize = 0;           // maximum bytes of one part file
    uint32_t channel = 0;            // the camera channel to keep
    bool deleteIntermediate = false; // remove each archive part once its AVI is made
    QString path;                    // the target file the user chose
};

} // namespace VideoSaving

// The fragment saver: writes one camera of a time range of its source's archive as VRC3 part files
// and, for an AVI target, has each part converted by the archive export program.
class CVRC3Saver : public CBrick
{
public:
    CVRC3Saver();
    ~CVRC3Saver() override;

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;
};

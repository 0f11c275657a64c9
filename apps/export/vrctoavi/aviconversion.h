#pragma once

#include "apps/export/common/vrc3parser.h"
#include "apps/export/vrctoavi/avirun.h"
#include "apps/export/vrctoavi/avisaver.h"
#include "apps/export/vrctoavi/deinterlacer.h"
#include "apps/export/vrctoavi/demuxer.h"
#include "apps/export/vrctoavi/framecombiner.h"
#include "apps/export/vrctoavi/frameprinter.h"
#include "apps/export/vrctoavi/karnpatrol.h"
#include "apps/export/vrctoavi/sounddecoder.h"
#include "apps/export/vrctoavi/textdecoder.h"
#include "apps/export/vrctoavi/timedecoder.h"
#include "apps/export/vrctoavi/viddecoder.h"

#include <functional>
#include <memory>

namespace vrcexport {

// The objects of one conversion, joined as the run's options ask: parser, demuxer, decoders, one
// deinterlacer and printer per camera, combiner, patrol boxes and the AVI writer.
class cAviConversion
{
public:
    static constexpr qint64 kReadBlock = 65536;
    static constexpr int kCameras = 4;

    explicit cAviConversion(const TAviRun& run, qint64 riffLimit = avifile::cAviFile::kRiffLimit);
    ~cAviConversion();

    cAviSaver& saver() { return mSaver; }
    // Creates the output (the compressor is chosen here); throws the writer's texts.
    void create(const QString& output);
    // Reads the archive through the chain. `progress` gets the percentage read after every block
    // and returns false to stop. Throws the writer's texts, and a text when the input cannot be
    // opened; true when the whole input was read.
    bool read(const QString& input, const std::function<bool(int)>& progress = {});
    // Completes the file.
    void finish() { mSaver.close(); }

private:
    void connectCamera(int g);

    const TAviRun mRun;
    cVrc3Parser mParser;
    cVrc3Demuxer mDemuxer;
    cVidDecoder mVideo[kCameras];
    cDeinterlacer mDeinterlacer[kCameras];
    cFramePrinter mPrinter[kCameras];
    cTextDecoder mSubtitles[kCameras];
    cTextDecoder mChannelNames[kCameras];
    cAdpcmDecoder mSound;
    cTextDecoder mVelt, mSystem, mDeviceName;
    cTimeDecoder mTime;
    cFrameCombiner mCombiner;
    cKarnPatrolDecoder mPatrol;
    cAviSaver mSaver;
};

} // namespace vrcexport

/*
 * Wires one conversion as a chain of signals: parser to demuxer, demuxer to decoders, each
 * camera's video through its deinterlacer and printer into a combiner cell, and the combined
 * picture, the sound and the clock into the saver. The run's options act mostly by registering a
 * decoder with the demuxer or leaving it out. create() must come before read(), since the saver
 * ignores pictures and sound while it has no file; read() then drives the chain block by block,
 * and finish() completes the file.
 */
#include "apps/export/vrctoavi/aviconversion.h"

#include <QCoreApplication>
#include <QFile>

namespace vrcexport {

namespace {
constexpr int kSoundChannel = 16, kVeltChannel = 254, kSystemChannel = 255, kPatrolChannel = 175,
              kSubtitleChannel = 128;
}

cAviConversion::cAviConversion(const TAviRun& run, qint64 riffLimit)
    : mRun(run), mCombiner(run.cameras), mSaver(nullptr, riffLimit)
{
    // The option counts from channel 16, so 1 selects 16 + 1 = 17, and -1 leaves the sound decoder
    // unregistered.
    if (mRun.sound != -1)
        mDemuxer.setDecoder(kSoundChannel + mRun.sound, &mSound);
    if (mRun.time)
        mDemuxer.setDecoder(cVrc3Demuxer::kTimeKey, &mTime);
    if (mRun.veltSubtitles)
        mDemuxer.setDecoder(kVeltChannel, &mVelt);
    if (mRun.systemSubtitles)
        mDemuxer.setDecoder(kSystemChannel, &mSystem);
    if (mRun.deviceName)
        mDemuxer.setDecoder(cVrc3Demuxer::kDeviceNameKey, &mDeviceName);
    if (mRun.patrol) {
        mDemuxer.setDecoder(kPatrolChannel, &mPatrol);
        QObject::connect(&mDemuxer, &cVrc3Demuxer::timer, &mPatrol, &cKarnPatrolDecoder::time_slot);
        // All four printers get the patrol boxes, but only those of chosen cameras are joined to
        // the combiner in connectCamera.
        auto& p = mPrinter;
        QObject::connect(&mPatrol, &cKarnPatrolDecoder::signal_Frame_on_camera_0, &p[0], &cFramePrinter::append_rect);
        QObject::connect(&mPatrol, &cKarnPatrolDecoder::signal_Frame_on_camera_1, &p[1], &cFramePrinter::append_rect);
        QObject::connect(&mPatrol, &cKarnPatrolDecoder::signal_Frame_on_camera_2, &p[2], &cFramePrinter::append_rect);
        QObject::connect(&mPatrol, &cKarnPatrolDecoder::signal_Frame_on_camera_3, &p[3], &cFramePrinter::append_rect);
    }
    for (int g : mRun.cameras) {
        // Other indices would run past the arrays of kCameras elements.
        if (g < 0 || g >= kCameras)
            continue;
        // The camera number is its video channel and the offset of its other keys: camera 2 has
        // video on channel 2 and subtitles on 128 + 2 = 130.
        mDemuxer.setDecoder(g, &mVideo[g]);
        if (mRun.channelSubtitles)
            mDemuxer.setDecoder(kSubtitleChannel + g, &mSubtitles[g]);
        if (mRun.channelName)
            mDemuxer.setDecoder(cVrc3Demuxer::kChannelNameKey + g, &mChannelNames[g]);
        connectCamera(g);
    }
    QObject::connect(&mParser, &cVrc3Parser::onHDR, &mDemuxer, &cVrc3Demuxer::hdr_slot);
    QObject::connect(&mParser, &cVrc3Parser::onIDX, &mDemuxer, &cVrc3Demuxer::idx_slot);
    QObject::connect(&mParser, &cVrc3Parser::onDATA, &mDemuxer, &cVrc3Demuxer::data_slot);
    // Connected after the patrol decoder and the printers, so the saver gets each clock step last;
    // a picture sent during their time slots would still be placed by the previous time.
    QObject::connect(&mDemuxer, &cVrc3Demuxer::timer, &mSaver, &cAviSaver::time_slot);
    QObject::connect(&mSound, &cAdpcmDecoder::onData, &mSaver, &cAviSaver::sample_slot);
    QObject::connect(&mCombiner, &cFrameCombiner::onData, &mSaver, &cAviSaver::frame_slot);
}

// mSaver is the last member and so is destroyed first, closing its file while the other stages
// still exist.
cAviConversion::~cAviConversion() = default;

void cAviConversion::connectCamera(int g)
{
    using P = cFramePrinter;
    P& printer = mPrinter[g];
    QObject::connect(&mDemuxer, &cVrc3Demuxer::timer, &printer, &P::time_slot);
    QObject::connect(&mDemuxer, &cVrc3Demuxer::onCreate, &printer, &P::create);
    QObject::connect(&mVideo[g], &cVidDecoder::onFrame, &mDeinterlacer[g], &cDeinterlacer::append);
    QObject::connect(&mDeinterlacer[g], &cDeinterlacer::onFrame, &printer, &P::frame_slot);
    void (cKarnPatrolDecoder::*const patrolSlots[])(const QImage&) = {
        &cKarnPatrolDecoder::slot_Frame_on_camera_0, &cKarnPatrolDecoder::slot_Frame_on_camera_1,
        &cKarnPatrolDecoder::slot_Frame_on_camera_2, &cKarnPatrolDecoder::slot_Frame_on_camera_3};
    // The patrol decoder gets the picture before deinterlacing. Its connection is the later one,
    // so for each frame the deinterlacer runs first.
    if (mRun.patrol)
        QObject::connect(&mVideo[g], &cVidDecoder::onFrame, &mPatrol, patrolSlots[g]);
    // The text decoders are joined whatever the options say, since one left unregistered in the
    // constructor gets nothing from the demuxer. Those without a camera index serve the printers
    // of all chosen cameras.
    QObject::connect(&mSubtitles[g], &cTextDecoder::onData, &printer, &P::text_slot);
    QObject::connect(&mVelt, &cTextDecoder::onData, &printer, &P::append_rs);
    QObject::connect(&mSystem, &cTextDecoder::onData, &printer, &P::append_system);
    QObject::connect(&mChannelNames[g], &cTextDecoder::onData, &printer, &P::append_devname);
    QObject::connect(&mDeviceName, &cTextDecoder::onData, &printer, &P::append_devname);
    QObject::connect(&mTime, &cTimeDecoder::onData, &printer, &P::append_time);
    void (cFrameCombiner::*const cells[])(const QImage&) = {&cFrameCombiner::frame_slot0, &cFrameCombiner::frame_slot1,
                                                           &cFrameCombiner::frame_slot2, &cFrameCombiner::frame_slot3};
    QObject::connect(&printer, &P::onData, &mCombiner, cells[g]);
}

void cAviConversion::create(const QString& output)
{
    // All three streams are made whatever the options are, so a run without sound still has a
    // sound stream, only an empty one.
    mSaver.create(output, cAviSaver::VideoStream | cAviSaver::SoundStream | cAviSaver::SubtitleStream);
}

bool cAviConversion::read(const QString& input, const std::function<bool(int)>& progress)
{
    QFile file(input);
    // The file gets its streams and no pictures, and the run says that it failed.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw QCoreApplication::translate("cAviConversion", "Can't open \"%1\"").arg(input);
    const qint64 size = file.size();
    while (true) {
        const qint64 got = mParser.appendFrom(file, kReadBlock);
        if (got <= 0)
            return true;
        // At position 65536 of 200000 bytes this gives 32. A size of 0 counts as 100 percent,
        // which avoids a division by zero.
        const int percent = size > 0 ? int(file.pos() * 100 / size) : 100;
        // The block has already gone through the chain here, so a stop loses nothing that was
        // read.
        if (progress && !progress(percent))
            return false;
    }
}

} // namespace vrcexport

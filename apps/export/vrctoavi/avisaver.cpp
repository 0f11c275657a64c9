/*
 * Writes the AVI file, placing pictures by the archive clock and sound by its own sample count.
 * create() sets up the streams, frame_slot turns the clock into a slot number and sends the
 * picture to the encoder, and drainEncoder writes the packets that come back. mPending joins these
 * two: it holds, in order, the slots of pictures sent but not yet written. Failures are thrown as
 * translated QString texts, and close() completes the file with what it has.
 */
#include "apps/export/vrctoavi/avisaver.h"

#include "platform/avifile/avicompressdialog.h"

#include <QCoreApplication>

namespace vrcexport {

using namespace avifile;

cAviSaver::cAviSaver(QObject* parent, qint64 riffLimit) : QObject(parent), mRiffLimit(riffLimit)
{
    mChooser = [](TAviCompressOptions& o) { return cAviCompressDialog::choose(nullptr, o); };
}

cAviSaver::~cAviSaver()
{
    close();
}

// Always throws, so callers need no return after it.
void cAviSaver::fail(const char* text) const
{
    throw QCoreApplication::translate("cAviSaver", text).arg(mName);
}

bool cAviSaver::create(const QString& fileName, int mask)
{
    // An earlier file is completed before the resets below, because close() still needs mStarted
    // and mPending to empty the encoder.
    close();
    mFile.reset();
    mStarted = false;
    mTime = mStart = mLastRaw = 0;
    mLastPlaced = mCorrection = mSamples = 0;
    mPending.clear();
    mName = fileName;
    mMask = mask;
    mVideo = mSound = mSubs = -1;

    // The compressor is chosen before the file exists, so a cancel leaves nothing behind.
    if ((mask & VideoStream) && !mChooser(mOptions))
        throw QCoreApplication::translate("cAviSaver", "CANCEL");
    // The file stays in a local pointer until all its streams stand, so a throw leaves mFile null
    // and the slots and close() do nothing.
    auto file = std::make_unique<cAviFile>(mRiffLimit);
    if (!file->open(fileName))
        fail("Can't create \"%1\"");
    if (mask & VideoStream) {
        // A default format until the first picture sets its own, so that a file without pictures
        // still describes its video stream.
        if (!mEncoder.open(mOptions, kDefaultWidth, kDefaultHeight))
            fail("Can't create compressed video stream in \"%1\"");
        TAviStreamHeader h;
        h.kind = eStreamKind::Video;
        h.handler = mEncoder.handler();
        // 25 pictures a second, or 40 ms each.
        h.scale = 1;
        h.rate = 25;
        h.suggestedBufferSize = 0x630000;
        h.frameRight = kDefaultWidth;
        h.frameBottom = kDefaultHeight;
        mVideo = file->addStream(h);
        if (mVideo < 0 || !file->setFormat(mVideo, mEncoder.format()))
            fail("Can't create video stream in \"%1\"");
    }
    if (mask & SoundStream) {
        TAviStreamHeader h;
        h.kind = eStreamKind::Audio;
        // 22050 / 2 = 11025 samples a second, two bytes each, in step with the wave format set
        // below.
        h.scale = 2;
        h.rate = 22050;
        h.sampleSize = 2;
        mSound = file->addStream(h);
        if (mSound < 0)
            fail("Can't create audio stream in \"%1\"");
        if (!file->setFormat(mSound, pcmWaveFormat(1, 11025, 16)))
            fail("Can't set audio stream format in \"%1\"");
    }
    if (mask & SubtitleStream) {
        TAviStreamHeader h;
        h.kind = eStreamKind::Text;
        h.scale = 1;
        h.rate = 1;
        mSubs = file->addStream(h);
        if (mSubs < 0)
            fail("Can't create subtitles stream in \"%1\"");
        if (!file->setFormat(mSubs, QByteArrayLiteral("DRAW")))
            fail("Can't set subtitles stream format in \"%1\"");
    }
    mFile = std::move(file);
    return true;
}

void cAviSaver::drainEncoder()
{
    QByteArray packet;
    bool key = false;
    while (mEncoder.receive(packet, key)) {
        // The oldest pending slot belongs to this packet; with none pending, the packet goes to
        // the end of the stream.
        const qint64 position = mPending.empty() ? mFile->length(mVideo) : mPending.front();
        if (!mPending.empty())
            mPending.pop_front();
        // The position is never below the stream's length, so no written picture is hit again.
        if (!mFile->write(mVideo, std::max(position, mFile->length(mVideo)), packet, key))
            throw mFile->errorString().isEmpty()
                ? QCoreApplication::translate("cAviSaver", "Can't write video to \"%1\"").arg(mName)
                : mFile->errorString();
    }
}

void cAviSaver::frame_slot(const QImage& picture)
{
    if (!mFile || mVideo < 0 || picture.isNull())
        return;
    qint64 placed = 0;
    if (!mStarted) {
        // Opens the encoder again, now with the size of the first real picture; this picture
        // becomes slot 0 and its time the zero point.
        if (!mEncoder.open(mOptions, picture.width(), picture.height()) ||
            !mFile->setFormat(mVideo, mEncoder.format()))
            fail("Can't set video stream format in \"%1\"");
        mStart = mTime;
        mCorrection = 0;
    } else {
        if (mTime == mLastRaw)
            return;
        if (mTime < mLastRaw || mTime - mLastRaw > kMaxForwardJump) {
            // A jump of the archive clock: the picture follows the last one written.
            mCorrection = mLastPlaced + kFrameMs - qint64(mTime - mStart);
        }
        placed = qint64(mTime - mStart) + mCorrection;
    }
    const qint64 position = placed / kFrameMs;
    // Pictures still inside the encoder are not in the file's length yet, so the last pending slot
    // decides when there is one.
    const qint64 next = mPending.empty() ? mFile->length(mVideo) : mPending.back() + 1;
    if (mStarted && position < next)
        return; // a second picture in the same 40 ms slot
    QImage frame = picture.convertToFormat(QImage::Format_RGB32);
    // The first picture fixed the encoder's size; later ones of another size are stretched to it,
    // without keeping their proportions.
    if (frame.size() != QSize(mEncoder.width(), mEncoder.height()))
        frame = frame.scaled(mEncoder.width(), mEncoder.height());
    if (!mEncoder.send(frame))
        throw QCoreApplication::translate("cAviSaver", "Can't write video to \"%1\"").arg(mName);
    // Stored before draining, because the encoder may return this picture's packet at once and
    // drainEncoder takes the slot from here.
    mPending.push_back(position);
    mStarted = true;
    mLastRaw = mTime;
    mLastPlaced = placed;
    drainEncoder();
}

void cAviSaver::sample_slot(const QByteArray& samples)
{
    // Sound that comes before the first picture is dropped, so that it does not run ahead of the
    // video.
    if (!mFile || mSound < 0 || !mStarted)
        return;
    // Counts whole 16-bit samples: 5 bytes give 2, and the odd byte is left out.
    const qsizetype count = samples.size() / 2;
    if (count == 0)
        return;
    if (!mFile->write(mSound, mSamples, QByteArrayView(samples.constData(), count * 2), true))
        throw QCoreApplication::translate("cAviSaver", "Can't write audio block at %1 ms in \"%2\"")
            .arg(qint64(mTime - mStart))
            .arg(mName);
    mSamples += count;
}

// May be called repeatedly, as create(), the owner and the destructor do: once mFile is null it
// returns at once.
void cAviSaver::close()
{
    if (!mFile)
        return;
    if (mVideo >= 0 && mStarted) {
        mEncoder.flush();
        // The destructor also comes through here, and an exception leaving it would end the
        // program.
        try {
            drainEncoder();
        } catch (const QString&) {
            // the file is completed with what was written
        }
    }
    mFile->close();
    mFile.reset();
}

} // namespace vrcexport

#pragma once

#include "platform/avifile/avicompressoptions.h"
#include "platform/avifile/avifile.h"
#include "platform/avifile/avivideoencoder.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace vrcexport {

// The converter's AVI output: a video stream on a 25-pictures-a-second timeline taken from the
// archive clock, a PCM sound stream (mono, 16 bits, 11,025 Hz) and an empty subtitle stream.
// Failures are thrown as translated texts; "CANCEL" when the user cancels the compressor dialog,
// in which case no file is created.
class cAviSaver : public QObject
{
    Q_OBJECT
public:
    enum eStreams
    {
        VideoStream = 1,
        SoundStream = 2,
        SubtitleStream = 4
    };
    static constexpr int kFrameMs = 40;
    static constexpr quint64 kMaxForwardJump = 3000;
    static constexpr int kDefaultWidth = 704, kDefaultHeight = 576;

    using tChooser = std::function<bool(avifile::TAviCompressOptions&)>;

    explicit cAviSaver(QObject* parent = nullptr, qint64 riffLimit = avifile::cAviFile::kRiffLimit);
    ~cAviSaver() override;

    // The compressor choice; the compressor dialog unless set.
    void setChooser(tChooser chooser) { mChooser = std::move(chooser); }
    bool create(const QString& fileName, int mask);
    // Writes what the encoder holds back and completes the file; the destructor does it too.
    void close();

public slots:
    void frame_slot(const QImage& picture);
    void sample_slot(const QByteArray& samples);
    void subs_slot(const QString&) {}
    void time_slot(quint64 ms) { mTime = ms; }

private:
    [[noreturn]] void fail(const char* text) const;
    void drainEncoder();

    std::unique_ptr<avifile::cAviFile> mFile;
    avifile::cAviVideoEncoder mEncoder;
    avifile::TAviCompressOptions mOptions;
    tChooser mChooser;
    qint64 mRiffLimit;
    QString mName;
    int mMask = 0;
    int mVideo = -1, mSound = -1, mSubs = -1;
    bool mStarted = false;
    quint64 mTime = 0;
    quint64 mStart = 0;
    quint64 mLastRaw = 0;       // archive time of the last picture written
    qint64 mLastPlaced = 0;     // its time on the timeline (ms after the start)
    qint64 mCorrection = 0;     // added to archive times after jumps
    qint64 mSamples = 0;
    std::deque<qint64> mPending; // positions of pictures inside the encoder
};

} // namespace vrcexport

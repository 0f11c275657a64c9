#pragma once

#include "bricks/sources/saver/savenames.h"

#include "platform/diduda/brick.h"
#include "bricks/messages/catalogue/containerrecords.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace VideoSaving {

// What the archive source's caller asks to be saved (the engine converts the viewer's request,
// VideoSaving::Params, into this record). The source puts a pointer to this record at
// the start of the saver's parameter text (TBrickConfig::PutPointer); the saver copies it while it
// is created, so the record need live only until the saver's Create returns.
struct TSaverParams
{
    uint64_t start = 0;              // first time to save, ms
    uint64_t end = 0;                // time at which saving stops, ms
    uint32_t partSize = 0;           // maximum bytes of one part file
    uint32_t channel = 0;            // the camera channel to keep
    bool deleteIntermediate = false; // remove each archive part once its AVI is made
    QString path;                    // the target file the user chose
};

// The i32 of "SFin". A cancelled save ends with Done too: the user asked for it.
enum Result : int32_t
{
    Done = 0,
    NoParams = 1,      // the saver was created without its parameters
    OpenFailed = 2,    // a file could not be created (or its name is taken)
    WriteFailed = 3,   // a file could not be written
    ConvertFailed = 4, // a part was not converted to AVI; its archive file is kept
};

} // namespace VideoSaving

// The fragment saver: writes one camera of a time range of its source's archive as VRC3 part files
// and, for an AVI target, has each part converted by the archive export program (see
// aviconverter.h; the environment variable OSTROVID_VRCTOAVI names a stand-in program for tests).
//
// It stands after the parser and asks for the chunks itself: "Save" plays from the start time, the
// reader's "rset" opens the first file and asks for the chunk holding the start, and each chunk's
// finish tag asks for the next one until the end time is reached. Progress goes downstream as
// "SPrc", the end as "SFin" with a VideoSaving::Result.
class CVRC3Saver : public CBrick
{
public:
    enum class eState
    {
        Created,      // waiting for "Save"
        WaitingReset, // the play is asked for; the reader's reset opens the first file
        Writing,      // chunks are written one after another
        Finished,     // "SFin" is sent; nothing more is done
    };

    CVRC3Saver();
    ~CVRC3Saver() override;

    bool onCtrl(const cMemBlock& block) override;
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;
    void onCreate(const TBrickConfig& config) override;

private:
    void OnSave();
    void OnCancel();
    void OnReset();
    void OnHeader(const cMemBlock& block);
    void OnIndex(const cMemBlock& block);
    void OnRecord(const cMemBlock& block);
    void OnChunkFinish(uint64_t finishTime);

    bool OpenPart(const std::optional<VideoSaving::TPartNames>& names);
    // Closes the part being written and, for an AVI target, has it converted; false when the save
    // ended on a write error.
    bool EndPart();
    void Convert(const VideoSaving::TPartNames& names);
    bool Write(const char* bytes, qint64 size);
    void Finish(VideoSaving::Result result);

    void SendPlay();
    void SendChannelOn(uint32_t channel);
    void SendChunkRequest(uint64_t time, uint32_t mode);
    void SendSafeMode(uint32_t kind);
    void SendResult(uint32_t kind, int32_t value);

    VideoSaving::TSaverParams mParams;
    std::optional<VideoSaving::cSaveNames> mNames; // set once the parameters are known
    eState mState = eState::Created;
    VideoSaving::Result mResult = VideoSaving::Done;

    QFile mFile;
    VideoSaving::TPartNames mPart; // the names of the part being written
    uint64_t mWritten = 0;         // bytes written to the current file

    std::optional<HDR_T> mHeader; // the last header, channel filter applied
    QByteArray mHeaderBytes;      // its block, written again at the start of every part

    std::optional<uint64_t> mChunkStart; // time of the last chunk start tag
    uint64_t mNextTime = 0;              // where the next chunk begins

    QStringList mArchives;
    QStringList mAvis;
};

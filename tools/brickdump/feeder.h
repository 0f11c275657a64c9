#pragma once

#include "archiveindex.h"

#include "diduda/brick.h"
#include "messages/catalogue/commandrecords.h"

#include <QString>

#include <memory>

// The bytes of an archive file or folder fed to a parser the way an archive reader feeds them, in
// the simplest form: chunk requests ("CRq3") answered with chunk offers ("IRN3"), parser chunk
// requests ("PCR3") with the chunk's bytes (its header block when that changed) and an end
// marker, data requests ("datr") with an end marker, play commands ("Pla3") with a reset
// notification, archive list requests ("ArcR") with the list ("ArcA"). In the streaming role it
// streams the first file from its start instead, 65,535 bytes per data request, and reports the
// end of the file. It stands in for the archive file reader until that brick exists.
class cDumpFeeder : public CBrick
{
public:
    static constexpr size_t kStreamPiece = 65535;

    // Must be set before Create.
    void SetStreaming(bool streaming) { mStreaming = streaming; }

    // The path of the configuration's parameter text could be opened (else Error says why).
    bool IsOpen() const { return mOpen; }
    const QString& Error() const { return mError; }
    const cDumpArchiveIndex& Index() const { return mIndex; }

    ~cDumpFeeder() override;

    void onCreate(const TBrickConfig& config) override;
    bool onCtrl(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;

private:
    void OnChunkRequest(const cMemBlock& block);
    void OnParserChunkRequest(const cMemBlock& block);
    void OnDataRequest();
    void OnPlay(const cMemBlock& block);
    void OnArchivesRequest();
    void SendEndOfFile();
    // Reads [from, to) of a file into out; false when the file cannot give them all.
    bool ReadRange(const QString& path, uint64_t from, uint64_t to, unsigned char* out);
    // Up to n bytes at an offset; -1 on error.
    int64_t ReadAt(const QString& path, uint64_t offset, unsigned char* out, size_t n);

    QString mPath;
    cDumpArchiveIndex mIndex;
    bool mOpen = false;
    QString mError;
    bool mStreaming = false;
    bool mResetting = true;
    bool mForward = true;
    TVRC3ChunkInfo mLastSent; // position all ones: none
    uint64_t mStreamPosition = 0;
    // The file read last, kept open (a plain descriptor: the feeder is no QObject and runs in the
    // chain's thread).
    int mFd = -1;
    QString mFdPath;
};

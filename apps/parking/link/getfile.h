#pragma once

#include <QString>
#include <QTcpSocket>

class QIODevice;

// The client of the recorder's file-transfer port: downloads one recorder file into a local file
// or uploads one, a connection per transfer, with blocking waits, so that it runs in any thread
// without an event loop. Created, used and destroyed in one thread.
class GetFile : public QTcpSocket
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kBlock = 1024;
    // A reply line longer than this is no answer of the recorder.
    static constexpr int kMaxReplyLine = 4096;
    // The largest file a download accepts (a pass table of nine million passes).
    static constexpr qint64 kMaxFileSize = qint64(1) << 30;

    GetFile(const QString& address = {}, const QString& localFile = {}, QObject* parent = nullptr);
    ~GetFile() override;

    void setAddress(const QString& address) { mAddress = address; }
    QString address() const { return mAddress; }
    void setLocalFile(const QString& file) { mLocalFile = file; }
    QString localFile() const { return mLocalFile; }
    void setTimeout(int ms) { mTimeoutMs = ms; }
    int timeout() const { return mTimeoutMs; }

    // Downloads remotePath into the local file.
    bool get(const QString& remotePath);
    // Downloads remotePath into a device that is already open for writing.
    bool getInto(const QString& remotePath, QIODevice& sink);
    // Uploads the local file to remotePath.
    bool put(const QString& remotePath);
    QString error() const { return mError; }

private:
    bool fetch(const QString& remotePath, QIODevice* sink);
    bool fail(const QString& text, int closeWaitMs);
    bool connectPort();
    bool sendLine(const QByteArray& line);
    // Waits for a whole reply line within the time-out; false when none came.
    bool waitReplyLine(QString& why);
    bool waitBuffered(qint64 need, QString& why);
    bool drainWrites();

    QString mError;
    QString mAddress;
    QString mLocalFile;
    int mTimeoutMs = kDefaultTimeoutMs;
    bool mUploading = false;
};

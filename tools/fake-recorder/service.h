#pragma once

#include <QByteArray>

class cRecorderSession;

// One service of the recorder, chosen by the selector byte a client writes first; it takes over
// the connection once the login is accepted. Each service is a class of its own.
class cRecorderService
{
public:
    explicit cRecorderService(cRecorderSession& session) : mSession(session) {}
    virtual ~cRecorderService() = default;
    cRecorderService(const cRecorderService&) = delete;
    cRecorderService& operator=(const cRecorderService&) = delete;

    virtual void onLoggedIn() {}
    // Bytes after the login; by default cut into command lines ended by CR LF (or LF).
    virtual void onBytes(const QByteArray& bytes);
    virtual void onCommand(const QByteArray& line) = 0;

    static constexpr qsizetype kMaxLine = 4096;

protected:
    cRecorderSession& mSession;

private:
    QByteArray mLine;
};

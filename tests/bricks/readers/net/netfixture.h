#pragma once

// A network reader wired as a source wires it: a source probe that owns it and answers its
// login requests, and an echo parser after it that keeps the archive bytes and reports the
// blocks it finds back to the reader, all served by one worker thread; and a simulated recorder
// on 127.0.0.2 serving generated archives.
#include "tests/support/testenv.h"
#include "tools/fake-recorder/recorderhost.h"

#include "platform/diduda/brick.h"
#include "tests/support/bricks/probebrick.h"
#include "platform/diduda/workerthread.h"
#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/messages/catalogue/loginrecords.h"
#include "bricks/messages/catalogue/notifications.h"
#include "platform/diduda/fourcc.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <bitset>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Waits until `ready` holds, keeping the calling thread's events flowing.
bool waitUntil(const std::function<bool()>& ready, int timeoutMs = ovtest::kPatienceMs);

// Stands where the parser stands: keeps every "RDat" byte, records every notification as a probe
// does, reports the header, archive header and index blocks of the bytes upstream as the parser
// does, takes up the reader's chunk offers with a parser chunk request, and (for live streams)
// asks for more bytes after each delivery.
class cEchoParser : public CProbeBrick
{
public:
    bool onData(const cMemBlock& block) override;
    bool onNotify(const cMemBlock& block) override;

    void SetAskAfterEachDelivery(bool ask) { mAskAgain = ask; }
    void Ask() { SendCmd(dataRequest()); }

    QByteArray Bytes() const;
    size_t Deliveries() const;
    std::vector<cMemBlock> Notifications(uint32_t subKind = 0) const;
    std::vector<TNotifyMessage> Messages(uint32_t code = 0) const;

    static cMemBlock dataRequest();

private:
    void echo(const QByteArray& more);

    mutable std::mutex mMutex;
    QByteArray mBytes;
    size_t mDeliveries = 0;
    size_t mEchoedUpTo = 0;
    bool mAskAgain = false;
};

// A recorder that answers the first login with bytes that are no login answer. Both readers read
// them alike: never as a success, never as a refusal (no "Access denied", the user is not asked);
// noise is dropped and the login's watchdog starts a new connection, a length line of neither
// answer closes the connection at once.
struct TGarbledLogin
{
    const char* name;
    QByteArray garbage;
    bool closes; // "Connection lost" at once
};
inline const TGarbledLogin kGarbledLogins[] = {
    {"HttpError", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", false},
    {"LengthLineOfNeither", "LENGTH=16\r\nKARN_ANSWER=NO\r\n", true},
};

class NetReaderFixture : public ::testing::Test
{
protected:
    static QString digest(const QString& password);
    static uint32_t startSeconds(int file) { return 1700000000u + uint32_t(file) * 100; }

    void SetUp() override;
    void TearDown() override;

    // Archive files made by vrc3gen: two files of four chunks each, two cameras (the first with
    // frames in pieces), sound, text, events on 250 and activity.
    QStringList makeArchives(int files = 2);
    bool startRecorder(const TRecorderFaults& faults = {}, int files = 2);

    TBrickConfig config(uint32_t inKind, const QString& address, const QString& loginPair,
                        bool events = false);
    // Builds the reader and its neighbours; the kind picks the archive or the camera reader. With
    // a parser given, it stands after the reader in place of the echo parser.
    template <class R> R* makeReader(const TBrickConfig& c, CBrick* parser = nullptr);

    void send(const cMemBlock& command) { mReader->enqueueControl(command); }
    void enable(std::initializer_list<int> channels);

    // The source's answer to a login request; by default the request's own login.
    std::function<std::optional<TKarn3AuthorizationRespond>(const TKarn3AuthorizationRequest&)> mAnswerLogin;
    std::vector<TKarn3AuthorizationRequest> loginRequests() const;
    // A garbled first login was neither a success nor a refusal: one connection after it was
    // logged in, no "Access denied", the user was not asked, and the connection was reported
    // lost ("Connection lost" with `socketClosed`) only when the garbage closes it.
    static TRecorderFaults garbledLogin(const TGarbledLogin& c)
    {
        TRecorderFaults f;
        f.garbleLogins = 1;
        f.loginGarbage = c.garbage;
        return f;
    }
    void expectGarbledLoginHandled(const TGarbledLogin& c, const QString& socketClosed) const;

    std::vector<cMemBlock> sourceCommands(uint32_t kind) const;

    std::unique_ptr<cWorkerThread> mThread;
    cFakeRecorderHost mRecorder;
    CBrick* mReader = nullptr;
    CProbeBrick* mSource = nullptr;
    cEchoParser* mParser = nullptr;
    std::vector<CBrick*> mOthers; // destroyed with the reader
    std::bitset<256> mEnabled;
};

/*
 * Accepts connections, gives each a session, and holds what the sessions share: the archive, the
 * service makers, the fault switches and the statistics. Sessions call back to check logins, make
 * their service and report what happens. One mutex guards faults and statistics, so a test in
 * another thread can change or read them while the recorder serves. The take methods use up a
 * fault count as they report it.
 */
#include "tools/fake-recorder/fakerecorder.h"

#include "tools/fake-recorder/archiveservice.h"
#include "tools/fake-recorder/eventservice.h"
#include "tools/fake-recorder/liveservice.h"
#include "tools/fake-recorder/recordersession.h"

#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

QString passwordDigest(const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

cFakeRecorder::cFakeRecorder(QObject* parent) : QObject(parent)
{
    addService(1, [](cRecorderSession& s) { return std::make_unique<cLiveService>(s); });
    addService(2, [](cRecorderSession& s) { return std::make_unique<cArchiveService>(s); });
    addService(3, [](cRecorderSession& s) { return std::make_unique<cEventService>(s); });
}

cFakeRecorder::~cFakeRecorder()
{
    // Sessions go first: they report to this recorder as they close.
    const auto sessions = findChildren<cRecorderSession*>(Qt::FindDirectChildrenOnly);
    // Left to the QObject destructor, the sessions would go after this class's members, and their
    // reports would reach a destroyed mutex and statistics.
    for (cRecorderSession* s : sessions)
        delete s;
}

bool cFakeRecorder::start(const TConfig& config, QString& error)
{
    mConfig = config;
    if (mConfig.digest.isEmpty())
        mConfig.digest = passwordDigest(QStringLiteral("admin"));
    mFaults = config.faults;
    if (!mArchive.load(config.archives, error))
        return false;
    // The archive service takes the last file without a check, so serving must not begin with an
    // empty archive.
    if (mArchive.empty()) {
        error = QStringLiteral("no archive to serve");
        return false;
    }
    mServer = new QTcpServer(this);
    if (!mServer->listen(config.address, config.port)) {
        error = QStringLiteral("cannot listen on %1:%2: %3")
                    .arg(config.address.toString())
                    .arg(config.port)
                    .arg(mServer->errorString());
        return false;
    }
    // Read back from the server, because a configured port of 0 is replaced by a free one.
    mPort = mServer->serverPort();
    connect(mServer, &QTcpServer::newConnection, this, &cFakeRecorder::onConnection);
    return true;
}

void cFakeRecorder::onConnection()
{
    // One signal may stand for several waiting connections, so the loop takes them until none is
    // left.
    while (QTcpSocket* socket = mServer->nextPendingConnection())
        new cRecorderSession(socket, this);
}

void cFakeRecorder::addService(uint8_t selector, tServiceMaker maker)
{
    // A second maker for the same selector replaces the first.
    mServices[selector] = std::move(maker);
}

bool cFakeRecorder::hasService(uint8_t selector) const
{
    return mServices.count(selector) != 0;
}

std::unique_ptr<cRecorderService> cFakeRecorder::makeService(uint8_t selector, cRecorderSession& session)
{
    {
        // The lock ends before the maker runs, because a new service that called note() or
        // faults() would lock the same mutex again and hang. The selector must be registered, as
        // at() throws for an unknown one; hasService() tells beforehand.
        std::lock_guard lock(mMutex);
        mStats.bySelector[selector] += 1;
    }
    return mServices.at(selector)(session);
}

TRecorderFaults cFakeRecorder::faults() const
{
    std::lock_guard lock(mMutex);
    // Returns a copy, so a caller works with one consistent set even if the faults change
    // meanwhile.
    return mFaults;
}

void cFakeRecorder::setFaults(const TRecorderFaults& faults)
{
    std::lock_guard lock(mMutex);
    mFaults = faults;
}

bool cFakeRecorder::checkLogin(const QString& login, const QString& digest)
{
    std::lock_guard lock(mMutex);
    bool ok = mConfig.anyLogin || (login == mConfig.login && digest == mConfig.digest);
    // Only a login that would succeed uses up a refusal. With refuseLogins 2, the next two correct
    // logins fail and the third passes; a negative count refuses every one.
    if (ok && mFaults.refuseLogins != 0) {
        ok = false;
        if (mFaults.refuseLogins > 0)
            --mFaults.refuseLogins;
    }
    ok ? ++mStats.accepted : ++mStats.refused;
    return ok;
}

QByteArray cFakeRecorder::takeLoginGarbage()
{
    std::lock_guard lock(mMutex);
    // Zero means no garbage, a positive count falls by one each time, and a negative count stays
    // in force.
    if (mFaults.garbleLogins == 0)
        return {};
    if (mFaults.garbleLogins > 0)
        --mFaults.garbleLogins;
    ++mStats.garbled;
    return mFaults.loginGarbage;
}

cFakeRecorder::eArchiveFault cFakeRecorder::takeArchiveFault()
{
    std::lock_guard lock(mMutex);
    // The faults are tried in a fixed order: stall, close, endless. With stallAnswers 1 and
    // closeAnswers 1, the first archive answer stalls and the second closes its connection,
    // whichever sessions they belong to. A negative count hides the faults after it.
    if (mFaults.stallAnswers != 0) {
        if (mFaults.stallAnswers > 0)
            --mFaults.stallAnswers;
        return eArchiveFault::Stall;
    }
    if (mFaults.closeAnswers != 0) {
        if (mFaults.closeAnswers > 0)
            --mFaults.closeAnswers;
        return eArchiveFault::Close;
    }
    if (mFaults.endlessAnswers != 0) {
        if (mFaults.endlessAnswers > 0)
            --mFaults.endlessAnswers;
        return eArchiveFault::Endless;
    }
    return eArchiveFault::None;
}

void cFakeRecorder::sessionOpened()
{
    std::lock_guard lock(mMutex);
    // This count only grows, while the open count falls again in sessionClosed().
    ++mStats.connections;
    ++mStats.open;
}

void cFakeRecorder::noteReselected()
{
    std::lock_guard lock(mMutex);
    ++mStats.reselected;
}

void cFakeRecorder::sessionClosed()
{
    std::lock_guard lock(mMutex);
    --mStats.open;
}

void cFakeRecorder::noteCommand(uint8_t selector, const QByteArray& line)
{
    {
        std::lock_guard lock(mMutex);
        mStats.commands.append(QByteArray::number(selector) + ' ' + line);
    }
    // Printed after the lock is released, so a slow standard error does not hold up threads
    // reading the statistics.
    if (mConfig.verbose)
        std::fprintf(stderr, "fake-recorder: [selector %d] %s\n", selector, line.constData());
}

void cFakeRecorder::notePtz(const QByteArray& command)
{
    std::lock_guard lock(mMutex);
    mStats.ptz.append(command);
}

void cFakeRecorder::note(const QString& line)
{
    {
        std::lock_guard lock(mMutex);
        mStats.notes.append(line);
    }
    if (mConfig.verbose)
        std::fprintf(stderr, "fake-recorder: %s\n", qPrintable(line));
}

cFakeRecorder::TStats cFakeRecorder::stats() const
{
    std::lock_guard lock(mMutex);
    // The copy is made under the lock, so its counts and lists belong to the same moment.
    return mStats;
}

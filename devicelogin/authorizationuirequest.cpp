/*
 * Carries a login request from a source to the user and the answer back. Live items are kept in a
 * process-wide set, in which SourceGone clears the pointers to a departing source. Run reads its
 * pointer under the same mutex before it queues the answer.
 */
#include "devicelogin/authorizationuirequest.h"

#include "devicelogin/devicelogin.h"
#include "platform/diduda/brick.h"
#include "bricks/messages/catalogue/blocks.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace {


// Items that exist, so that a departing source can be taken from them.
QMutex gItemsLock;
QSet<CKarn3AuthorizationUIRequest*> gItems;

} // namespace

CKarn3AuthorizationUIRequest::CKarn3AuthorizationUIRequest(CBrick* source, const TDeviceLogin& login)
    : mSource(source), mLogin(login)
{
    QMutexLocker locker(&gItemsLock);
    gItems.insert(this);
}

CKarn3AuthorizationUIRequest::~CKarn3AuthorizationUIRequest()
{
    QMutexLocker locker(&gItemsLock);
    gItems.remove(this);
}

void CKarn3AuthorizationUIRequest::SourceGone(CBrick* source)
{
    QMutexLocker locker(&gItemsLock);
    for (CKarn3AuthorizationUIRequest* item : std::as_const(gItems)) {
        if (item->mSource == source)
            item->mSource = nullptr;
    }
}

bool CKarn3AuthorizationUIRequest::Run()
{
    if (GetDeviceLogin(mLogin, true)) {
        TKarn3AuthorizationRespond answer;
        answer.ask = 1;
        answer.login = mLogin;
        // Held across the enqueue, so SourceGone cannot return while the source is in use. It must
        // be released before the delete, whose destructor takes it again.
        QMutexLocker locker(&gItemsLock);
        if (mSource)
            mSource->enqueueControl(cLoginAnswerCmd(&answer));
    }
    delete this;
    return true;
}

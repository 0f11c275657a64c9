#include "bricks/sources/base/sourcebrick.h"

#include "devicelogin/authorizationuirequest.h"
#include "devicelogin/loginstore.h"

#include "platform/gantry/brickloader.h"
#include "platform/gantry/debuglog.h"
#include "platform/diduda/commandblock.h"
#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/messages/catalogue/kinds.h"
#include "bricks/messages/config/brickwords.h"
#include "bricks/messages/catalogue/blocks.h"

#include <QThread>

#include <algorithm>
#include <string>

namespace {


} // namespace

CSourceBrick::CSourceBrick() = default;

CSourceBrick::~CSourceBrick()
{
    // A login dialog may still be open; its answer must not reach a source that is gone.
    CKarn3AuthorizationUIRequest::SourceGone(this);
}

void CSourceBrick::DisconnectFromAll()
{
    if (mReader)
        mReader->DisconnectFromAll();
    if (mParser)
        mParser->DisconnectFromAll();
    for (CBrick* stream : mStreams)
        stream->DisconnectFromAll();
    CBrickHolder::DisconnectFromAll();
}

void CSourceBrick::ClearBricks()
{
    mReader = nullptr;
    mParser = nullptr;
    mStreams.clear();
}

void CSourceBrick::RemoveStream(CBrick* brick)
{
    mStreams.erase(std::remove(mStreams.begin(), mStreams.end(), brick), mStreams.end());
}

CBrick* CSourceBrick::CreateSaver(VideoSaving::TSaverParams*)
{
    return nullptr;
}

TBrickConfig CSourceBrick::ChildConfig()
{
    TBrickConfig c;
    GetQueueReceiver(&c.queue);
    return c;
}

CBrick* CSourceBrick::MakeParser()
{
    TBrickConfig c = ChildConfig();
    brickWords("CVrc3Parser").askFor(c);
    CBrick* parser = CBrickLoader::CreateBrick(FOURCC("Pars"), c);
    if (parser)
        Add(parser);
    return parser;
}

CBrick* CSourceBrick::MakeStream(uint32_t channel, const char* who)
{
    const TBrickWords* words = streamWordsOf(channel);
    if (!words) {
        cDebugLog::Write_to_log(QString::asprintf("%s: unknown channel %lu treated as text", who,
                                                  static_cast<unsigned long>(channel)));
        words = &brickWords("CVRC3StreamText");
    }
    TBrickConfig c = ChildConfig();
    words->askFor(c);
    TBrickConfig::SetText(c.param, std::to_string(static_cast<int32_t>(channel)));
    return CBrickLoader::CreateBrick(FOURCC("Strm"), c);
}

void CSourceBrick::FileBySignature(CBrick* brick)
{
    switch (brick->GetSignature()) {
    case FOURCC("Read"):
        mReader = brick;
        break;
    case FOURCC("Pars"):
        mParser = brick;
        break;
    case FOURCC("Strm"):
        mStreams.push_back(brick);
        break;
    default:
        break;
    }
}

void CSourceBrick::ToReader(const cMemBlock& block)
{
    if (mReader)
        mReader->enqueueControl(block);
}

void CSourceBrick::ChannelOnToReader(uint32_t channel)
{
    TChannelOn on;
    on.channel = channel;
    ToReader(cChannelOnCmd(&on));
}

bool CSourceBrick::OnLoginCommand(const cMemBlock& block)
{
    switch (block.GetType()) {
    case mk::kAuthorizationRequest: {
        const auto* request = payloadOf<TKarn3AuthorizationRequest>(block);
        if (!request)
            return true;
        if (request->ask) {
            // The item answers through this source's control queue and deletes itself.
            TModalUIRequest ui;
            ui.item = new CKarn3AuthorizationUIRequest(this, request->login);
            if (!SendCmd(cUIRequestCmd(&ui)))
                delete ui.item; // nobody to run it

            return true;
        }
        TKarn3AuthorizationRespond answer;
        answer.ask = request->ask;
        answer.login = request->login;
        // A later connection to the same recorder starts with the login the recorder last
        // accepted (the user's, after a refusal), so the user is not asked again for it.
        if (!mAcceptedLogin.url.isEmpty() && mAcceptedLogin.url == request->login.url &&
            mAcceptedLogin.level == request->login.level)
            answer.login = mAcceptedLogin;
        mLastLogin = answer.login;
        mLastLoginFromUser = false;
        ToReader(cLoginAnswerCmd(&answer));
        return true;
    }
    case mk::kAuthorizationRespond:
        if (const auto* answer = payloadOf<TKarn3AuthorizationRespond>(block)) {
            mLastLogin = answer->login;
            mLastLoginFromUser = true;
            ToReader(block);
        }
        return true;
    case mk::kAuthorizationUpdate:
        if (const auto* update = payloadOf<TKarn3AuthorizationUpdate>(block);
            update && update->device == mLastLogin.url) {
            // Storing a login with remember 0 erases the remembered one of its url and level.
            // Only the user's own answer may do that; a reader's request (remember 0) that the
            // recorder accepted leaves the remembered login as it is.
            if (mLastLoginFromUser || mLastLogin.remember != 0)
                StoreDeviceLogin(mLastLogin);
            mAcceptedLogin = mLastLogin;
        }
        return true;
    default:
        return false;
    }
}

void CSourceBrick::Log(const char* handler, const QString& details)
{
    QString line =
        QStringLiteral("'%1' in thread 0x%2")
            .arg(QLatin1String(handler), QString::number(quintptr(QThread::currentThreadId()), 16));
    if (!details.isEmpty())
        line += QStringLiteral("; ") + details;
    cDebugLog::Write_to_log(line);
}

bool isChildBrickClass(uint32_t brickClass)
{
    return brickClass == FOURCC("Read") || brickClass == FOURCC("Pars") || brickClass == FOURCC("Strm");
}

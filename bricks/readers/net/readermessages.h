#pragma once

#include "platform/diduda/commandblock.h"
#include "platform/diduda/structblock.h"
#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/catalogue/kinds.h"
#include "bricks/messages/catalogue/loginrecords.h"
#include "bricks/messages/catalogue/notifications.h"
#include "platform/diduda/socketrecords.h"
#include "platform/diduda/brickconfig.h"

#include <QByteArray>
#include <QString>

#include <span>

class CBrick;

// The blocks the network readers build and read: socket messages, notifications, login
// commands, archive bytes.
namespace netmsg {

using cNotify = cCommandBlock<TNotifyBase, mk::kNotify>;
using cMessage = cCommandBlock<TNotifyMessage, mk::kNotify>;
using cLoginRequest = cCommandBlock<TKarn3AuthorizationRequest, mk::kAuthorizationRequest>;
using cLoginAnswer = cCommandBlock<TKarn3AuthorizationRespond, mk::kAuthorizationRespond>;
using cLoginUpdate = cCommandBlock<TKarn3AuthorizationUpdate, mk::kAuthorizationUpdate>;
using cUrlUpdateRequest = cCommandBlock<SNetUrlUpdateReq, mk::kNotify>;
using cUrlUpdateAnswer = cCommandBlock<SNetUrlUpdateResp, mk::kNetUrlUpdateResp>;
using cSourceConfig = cCommandBlock<TSourceCfg, mk::kNotify>;
using cResetNotify = cCommandBlock<TVRC3ResetNotify, mk::kNotify>;
using cChunkOffer = cCommandBlock<TVRC3ChunkRequestNotify, mk::kNotify>;
using cActivityNotify = cCommandBlock<TActivityGist, mk::kNotify>;
using cEventsNotify = cCommandBlock<TEventList2, mk::kNotify>;
using cArchives = cCommandBlock<TArchivesInfo, mk::kArchivesInfo>;
using cChunkRequest = cCommandBlock<TCmdRequestChunk, mk::kVRC3ChunkRequest>;
using cParserChunkRequest = cCommandBlock<TVRC3ChunkInfo, mk::kVRC3ParserChunkRequest>;
using cPlay = cCommandBlock<TVRC3Play, mk::kVRC3Play>;
using cActivityRequest = cCommandBlock<TVRC3ActivityRequest, mk::kVRC3ActivityRequest>;
using cPreviewRequest = cCommandBlock<TCmdGetPreview, mk::kGetPreview>;
using cChannelOn = cCommandBlock<TChannelOn, mk::kChannelOn>;
using cPtzCommand = cCommandBlock<SPTZCommand, mk::kPTZCommand>;
using cArchiveHeader = cStructBlock<ARCHIVE_T_HDR, mk::kVRC3ArchiveHeader>;
using cRawData = cRawBlock<mk::kRawData>;

using cSocketOpen = cStructBlock<TNSAddress, mk::kNSOpen>;
using cSocketConnect = cCommandBlock<TNSAddress, mk::kNSConnect>;
using cSocketSend = cStructBlock<TNSRawData, mk::kNSSend>;
using cSocketClose = cStructBlock<TNSRawData, mk::kNSClose>;
using cSocketSync = cStructBlock<TNSBase, mk::kNSSync>;
using cSocketReceived = cStructBlock<TNSRawData, mk::kNSReceived>;
using cSocketEnd = cStructBlock<TNSErrorCode, mk::kNSError>;

// The sub-kind of a notification block (0 when it is too short to hold one).
uint32_t subKindOf(const cMemBlock& block);
// The connection tag every socket message begins with (0 when too short).
uint32_t tagOf(const cMemBlock& block);
// A record of a command block, or null when the block is shorter than the record.
template <class T> const T* recordOf(const cMemBlock& block)
{
    return block.GetSize() >= sizeof(T) ? static_cast<const T*>(block.GetData()) : nullptr;
}
// The bytes of a received piece ("oNSr"), after its tag.
std::span<const uint8_t> receivedBytes(const cMemBlock& block);

cMemBlock message(uint32_t sender, uint32_t msgClass, uint32_t code, const QString& title = {},
                  const QString& text = {});
cMemBlock loginRequest(bool ask, const QString& url, int32_t level, const QString& login,
                       const QString& password);
cMemBlock loginUpdate(const QString& device);
cMemBlock urlUpdateRequest(const QString& url, CBrick* requester);
cMemBlock sourceConfig(const QString& address);
cMemBlock rawData(std::span<const uint8_t> bytes);

cMemBlock socketOpen(uint32_t tag, const QString& address);
cMemBlock socketConnect(uint32_t tag, const QString& address);
cMemBlock socketSend(uint32_t tag, const QByteArray& bytes);
cMemBlock socketClose(uint32_t tag);
cMemBlock socketSync(uint32_t tag);

// A copy of the configuration whose parameter text begins with the connection tag.
TBrickConfig socketConfig(const TBrickConfig& config, uint32_t tag);

// The level of the readers' messages.
inline constexpr int32_t kReaderLevel = 6;

} // namespace netmsg

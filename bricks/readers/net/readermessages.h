#pragma once

#include "platform/diduda/brickconfig.h"
#include "bricks/messages/catalogue/blocks.h"

#include <QByteArray>
#include <QString>

#include <span>

class CBrick;

// The blocks the network readers build: socket messages, notifications, login commands, archive
// bytes.
namespace netmsg {

// The connection tag every socket message begins with (0 when too short).
uint32_t tagOf(const cMemBlock& block);
// The bytes of a received piece ("oNSr"), after its tag.
std::span<const uint8_t> receivedBytes(const cMemBlock& block);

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

} // namespace netmsg

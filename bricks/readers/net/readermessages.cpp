/*
 * Packs and unpacks the message blocks that pass between the network readers, their sockets and
 * the login source. Each builder fills a plain structure and wraps it in the matching block type,
 * while the two parsing functions check a block's size before they read it. The connection tag
 * ties a socket message to its connection.
 */
#include "bricks/readers/net/readermessages.h"

#include <cstring>

namespace netmsg {

uint32_t tagOf(const cMemBlock& block)
{
    uint32_t tag = 0;
    if (block.GetSize() >= sizeof tag)
        std::memcpy(&tag, block.GetData(), sizeof tag);
    return tag;
}

std::span<const uint8_t> receivedBytes(const cMemBlock& block)
{
    // A block of only the header has no bytes; returning here also keeps the unsigned subtraction
    // below from wrapping.
    if (block.GetSize() <= sizeof(TNSRawData))
        return {};
    // The span points into the block, so the block must outlive it.
    return {static_cast<const uint8_t*>(block.GetData()) + sizeof(TNSRawData),
            block.GetSize() - sizeof(TNSRawData)};
}

cMemBlock loginRequest(bool ask, const QString& url, int32_t level, const QString& login,
                       const QString& password)
{
    TKarn3AuthorizationRequest r;
    r.ask = ask ? 1 : 0;
    r.login.url = url;
    r.login.level = level;
    r.login.login = login;
    // The password is passed on exactly as given; no digest is computed here.
    r.login.passwordDigest = password;
    return cLoginRequestCmd(&r);
}

cMemBlock loginUpdate(const QString& device)
{
    TKarn3AuthorizationUpdate u;
    u.device = device;
    return cLoginUpdateCmd(&u);
}

cMemBlock urlUpdateRequest(const QString& url, CBrick* requester)
{
    SNetUrlUpdateReq r;
    r.url = url;
    r.requester = requester;
    return cNotifyBlock<SNetUrlUpdateReq>(&r);
}

cMemBlock sourceConfig(const QString& address)
{
    TSourceCfg c;
    c.address = address;
    return cNotifyBlock<TSourceCfg>(&c);
}

cMemBlock rawData(std::span<const uint8_t> bytes)
{
    cRawDataBlock block(nullptr, int(bytes.size()));
    if (!bytes.empty())
        std::memcpy(block.GetWritableExtra(), bytes.data(), bytes.size());
    return block;
}

cMemBlock socketOpen(uint32_t tag, const QString& address)
{
    TNSAddress a;
    a.tag = tag;
    a.address = address;
    return cSocketOpen(&a);
}

cMemBlock socketConnect(uint32_t tag, const QString& address)
{
    TNSAddress a;
    a.tag = tag;
    a.address = address;
    return cSocketConnect(&a);
}

cMemBlock socketSend(uint32_t tag, const QByteArray& bytes)
{
    TNSRawData head;
    head.tag = tag;
    return cSocketSend(head, bytes.constData(), uint32_t(bytes.size()));
}

cMemBlock socketClose(uint32_t tag)
{
    TNSRawData head;
    head.tag = tag;
    return cSocketClose(&head);
}

cMemBlock socketSync(uint32_t tag)
{
    TNSBase head;
    head.tag = tag;
    return cSocketSync(&head);
}

TBrickConfig socketConfig(const TBrickConfig& config, uint32_t tag)
{
    TBrickConfig copy = config;
    // The tag overwrites the first four bytes of the parameter text, so the address has to be read
    // from the original configuration.
    std::memcpy(copy.param, &tag, sizeof tag);
    return copy;
}

} // namespace netmsg

#pragma once

#include "messages/fourcc.h"

#include <QString>

#include <cstdint>

// The socket messages between the network readers and their socket brick. Every message carries
// the connection tag of the socket it belongs to. Data blocks: "iNSo" (TNSAddress), "iNSs" and
// "oNSr" (TNSRawData plus bytes), "iNSc" (TNSRawData without bytes), "iNSy" and "oNSy"
// (TNSBase), "oNSe" (TNSErrorCode); command block "cNSo" (TNSAddress).

struct TNSBase
{
    uint32_t tag = 0;
};
static_assert(sizeof(TNSBase) == 4);

struct TNSRawData
{
    uint32_t tag = 0;
};
static_assert(sizeof(TNSRawData) == 4);

struct TNSErrorCode
{
    uint32_t tag = 0;
    uint32_t code = 0;
};
static_assert(sizeof(TNSErrorCode) == 8);

struct TNSAddress
{
    uint32_t tag = 0;
    QString address; // host name or address, a colon and the port
};

// Error codes of "oNSe": QAbstractSocket::SocketError values, plus these of the socket brick.
inline constexpr uint32_t kNSClosedByRequest = 1000; // "iNSc" closed an open connection
inline constexpr uint32_t kNSBadAddress = 1001;      // no port in the address

#pragma once

#include "platform/diduda/commandblock.h"
#include "platform/diduda/fourcc.h"
#include "platform/diduda/structblock.h"

#include <QString>

#include <cstdint>

// Messages between the network readers and their TCP socket bricks; the connection tag is a
// FourCC chosen by the reader.

namespace nskind {
inline constexpr uint32_t kOpen = FOURCC("iNSo");
inline constexpr uint32_t kConnect = FOURCC("cNSo");
inline constexpr uint32_t kSend = FOURCC("iNSs");
inline constexpr uint32_t kClose = FOURCC("iNSc");
inline constexpr uint32_t kSync = FOURCC("iNSy");
inline constexpr uint32_t kSynced = FOURCC("oNSy");
inline constexpr uint32_t kReceived = FOURCC("oNSr");
inline constexpr uint32_t kError = FOURCC("oNSe");
} // namespace nskind

// "iNSo", "cNSo": connect the tagged connection to "host:port".
struct TNSAddress
{
    uint32_t tag = 0;
    QString address;
};

#pragma pack(push, 1)

// "iNSs" (bytes to send follow), "iNSc" (no bytes: close), "oNSr" (received bytes follow).
struct TNSRawData
{
    uint32_t tag = 0;
};
static_assert(sizeof(TNSRawData) == 4);

// "iNSy", "oNSy".
struct TNSBase
{
    uint32_t tag = 0;
};
static_assert(sizeof(TNSBase) == 4);

// "oNSe".
struct TNSErrorCode
{
    uint32_t tag = 0;
    uint32_t error = 0;
};
static_assert(sizeof(TNSErrorCode) == 8);

#pragma pack(pop)

using cSocketOpen = cStructBlock<TNSAddress, nskind::kOpen>;
using cSocketConnect = cCommandBlock<TNSAddress, nskind::kConnect>;
using cSocketSend = cStructBlock<TNSRawData, nskind::kSend>;
using cSocketClose = cStructBlock<TNSRawData, nskind::kClose>;
using cSocketSync = cStructBlock<TNSBase, nskind::kSync>;
using cSocketSynced = cStructBlock<TNSBase, nskind::kSynced>;
using cSocketReceived = cStructBlock<TNSRawData, nskind::kReceived>;
using cSocketEnd = cStructBlock<TNSErrorCode, nskind::kError>;

#pragma once

#include <QString>

#include <cstdint>

// Records between the network readers and their TCP socket bricks; the connection tag is a
// FourCC chosen by the reader.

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

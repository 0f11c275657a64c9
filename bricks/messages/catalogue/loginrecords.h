#pragma once

#include <QString>

#include <cstdint>

// A recorder login as the readers, the sources and the login library pass it around.
struct TDeviceLogin
{
    int32_t remember = 0; // remember the login for this url
    QString url;
    QString name;
    int32_t level = 0; // access level
    QString login;
    QString passwordDigest; // 32 lower-case hexadecimal digits of the MD5 of the password
};

// "AnRt" (ask flag: the user must be asked) and "AnRd" (the answer): the same layout.
struct TKarn3Authorization
{
    uint8_t ask = 0;
    TDeviceLogin login;
};
struct TKarn3AuthorizationRequest : TKarn3Authorization
{
};
struct TKarn3AuthorizationRespond : TKarn3Authorization
{
};

// "AnUt": the device whose login was accepted.
struct TKarn3AuthorizationUpdate
{
    QString device;
};

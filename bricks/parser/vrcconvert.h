#pragma once

#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/container/headerblock.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

// Turning first-generation (VRC) input into the VRC3 shape: KOI8-R texts become UTF-8, and the
// header's channel entries get the codecs, types and options that VRC3 readers expect.
namespace vrcconvert {

// A VRC text as UTF-8: every byte through the KOI8-R table, carriage return and line feed each
// replaced by a space. The text ends at its first NUL.
QByteArray koi8ToUtf8(QByteArrayView koi8);

// The header record of a VRC header block: texts converted, channel 253 made a text channel,
// "-koi8" text options turned into "-utf8", sound codecs named "pcm " or "ima1", texts 1 and 2 set
// to "utf8" and "UTC+0", and the two size words those of a VRC3 header of the same content.
HDR_T vrcHeaderRecord(const vrc3::TVrc3Header& vrc);

// What a VRC sound channel's options say.
struct TVrcSound
{
    uint32_t rate = 12000; // Hz
    bool ima = true;       // IMA ADPCM, else 16-bit PCM
};

// Reads the sound options ("-rate=" with optional blanks around "=", "-pcm ", "-ima1 ") and, when
// they hold "-nosnd ", rewrites them to a rate of 24000 ("-rate=" word removed, " -rate=24000"
// appended).
TVrcSound vrcSoundOptions(QByteArray& options);

} // namespace vrcconvert

/*
 * Turns an archive header into numbered texts, the device name first, and leaves out streams of
 * type 0.
 */
#include "apps/export/vrcgps/hdrtxts.h"

namespace {

QString textUpToNul(const QByteArray& bytes)
{
    // Without a NUL the whole field is the text.
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

} // namespace

void cHdrTxts::slot_Data(const vrcexport::HDR_T& header)
{
    emit signal_Data(kDeviceName, textUpToNul(header.device));
    for (const vrcexport::HDR_STREAM_T& s : header.streams) {
        if (s.type != 0)
            emit signal_Data(s.channel, textUpToNul(s.name));
    }
}

/*
 * Decodes each text with a fresh decoder, so nothing carries over between texts, and emits a
 * result even when it is empty.
 */
#include "apps/export/vrctoavi/textdecoder.h"

#include "apps/export/vrctoavi/demuxer.h"

#include <QStringDecoder>

namespace vrcexport {

void cTextDecoder::append(const QByteArray& bytes)
{
    QString text;
    QStringDecoder decoder(mEncoding.toLatin1().constData());
    if (decoder.isValid())
        text = decoder.decode(fieldText(bytes));
    emit onData(text);
}

} // namespace vrcexport

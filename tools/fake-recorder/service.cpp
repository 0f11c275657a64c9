/*
 * Joins bytes that arrive in arbitrary pieces into lines and passes each non-empty one to
 * onCommand().
 */
#include "tools/fake-recorder/service.h"

#include "tools/fake-recorder/recordersession.h"

void cRecorderService::onBytes(const QByteArray& bytes)
{
    mLine += bytes;
    qsizetype lf;
    while ((lf = mLine.indexOf('\n')) >= 0) {
        QByteArray line = mLine.left(lf);
        mLine.remove(0, lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            onCommand(line);
    }
    // Only an unfinished line is left here, waiting for its LF.
    if (mLine.size() > kMaxLine) {
        mSession.note("a command line over 4096 bytes; connection closed");
        mSession.close();
    }
}

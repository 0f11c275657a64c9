#pragma once

#include "bricks/messages/catalogue/blocks.h"

#include <QString>
#include <QThread>

// "'<handler>' in thread 0x<id>", the start of every log line of a brick handler.
inline QString logHead(const char* handler)
{
    return QStringLiteral("'%1' in thread 0x%2")
        .arg(QLatin1String(handler), QString::number(quintptr(QThread::currentThreadId()), 16));
}

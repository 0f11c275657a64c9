#include "apps/parking/records/recordbytes.h"

namespace parkingbytes {

QByteArray readRaw(const char* p, int width)
{
    const int limit = width - 1;
    int n = 0;
    while (n < limit && p[n] != '\0')
        ++n;
    return QByteArray(p, n);
}

QString readText(const char* p, int width)
{
    return QString::fromLocal8Bit(readRaw(p, width));
}

void writeText(char* p, int width, const QString& text)
{
    std::memset(p, 0, size_t(width));
    QByteArray bytes = text.toLocal8Bit();
    int n = qMin<int>(bytes.size(), width - 1);
    // Local text is UTF-8: do not leave the lead bytes of a cut character behind.
    if (n < bytes.size())
        while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(p, bytes.constData(), size_t(n));
}

} // namespace parkingbytes

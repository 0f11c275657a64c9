/*
 * Keeps the output file open for the object's lifetime, so the bytes land in the order the calls
 * arrive.
 */
#include "apps/export/vrcgps/filesaver.h"

cFileSaver::cFileSaver(const QString& fileName, QObject* parent) : QObject(parent), mFile(fileName)
{
    mFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

cFileSaver::~cFileSaver()
{
    mFile.close();
}

void cFileSaver::slot_Data(const QByteArray& bytes)
{
    if (mFile.isOpen())
        mFile.write(bytes);
}

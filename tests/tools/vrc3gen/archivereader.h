#pragma once

#include "bricks/messages/container/streamreader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// Reads back an archive that vrc3gen wrote, through the container library: whole records per
// channel (pieces joined) with the chunk they stand in.
struct TReadRecord
{
    int chunk = -1; // index of the chunk (index block) the record follows
    uint8_t channel = 0;
    uint8_t flags = 0;
    bool hasVideoHead = false;
    uint16_t timeOffset = 0;
    uint8_t frameType = 0;
    int pieces = 0;
    QByteArray bytes;
};

struct TReadArchive
{
    bool ok = false;
    QByteArray file;
    vrc3::TVrc3Header header;
    std::vector<vrc3::TVrc3Index> indexes;                        // items are views into `file`
    std::vector<std::pair<size_t, ARCHIVE_T_HDR>> archiveHeaders; // offset, record
    std::vector<vrc3::cVrc3StreamReader::TItem> items;
    std::map<int, std::vector<TReadRecord>> records; // by channel

    QByteArray joined(int channel) const;
};

TReadArchive readArchive(const QString& path);

// Runs vrc3gen with the arguments and the output path last; fails the test when it fails.
bool runGen(const QStringList& args, const QString& out);

// Frames ffprobe counts when it decodes the elementary stream file in the given format.
int ffprobeFrameCount(const QString& file, const QString& format);

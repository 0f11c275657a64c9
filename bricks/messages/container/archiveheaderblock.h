#pragma once

#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/container/result.h"

#include <QByteArray>

#include <span>

// The archive header block: 20 bytes, then `length` bytes of data records that belong to it.
namespace vrc3 {

// The block's own 20 bytes (the data records that follow are walked as records).
TSize archiveHeaderBlockSize(std::span<const uint8_t> bytes);
TParsed<ARCHIVE_T_HDR> parseArchiveHeaderBlock(std::span<const uint8_t> bytes);
void writeArchiveHeaderBlock(QByteArray& out, const ARCHIVE_T_HDR& block);

} // namespace vrc3

#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

#include <cstdint>

// The plain records the export tools' archive parser hands on: copyable values, byte arrays and
// lists shared by Qt. Strings keep their closing NUL as the last byte. They are the tools' own and
// not the brick payloads that carry the same names.
namespace vrcexport {

struct HDR_STREAM_T
{
    uint8_t channel = 0;
    uint8_t type = 0;
    QByteArray codec;
    QByteArray name;
    QByteArray options;
};

inline constexpr int kHeaderTexts = 9; // slot 0 stays empty; items 1 to 8

struct HDR_T
{
    uint32_t sync = 0;
    int headerSize = 0;
    int textSize = 0;
    QByteArray device;
    QVector<HDR_STREAM_T> streams; // in file order
    QList<QByteArray> texts;       // kHeaderTexts slots, empty where the item was absent
};

struct IDX_T
{
    uint32_t sync = 0;
    uint32_t time = 0; // UTC seconds since 1970
    uint32_t word = 0;
    QByteArray data;
};

struct DATA_T
{
    uint32_t size = 0; // of the payload (joined payload after joining)
    uint8_t flags = 0; // piece class in bits 7-6
    uint8_t channel = 0;
    uint16_t timeOffset = 0; // ms after the last index block (video whole and first pieces)
    uint8_t frameType = 0;
    uint8_t frameExtra = 0;
    uint8_t streamChannel = 0; // of the header's stream entry for the channel
    uint8_t streamType = 0;    // 0 when the header lists no such channel
    QByteArray codec;
    QByteArray name;
    QByteArray options;
    QByteArray payload;
};

} // namespace vrcexport

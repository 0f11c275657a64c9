/*
 * Turns fixed-layout records into bytes and back. One macro line per record lists its fields, and
 * the record's size, writer and reader all come from that list, so they cannot drift apart. encode
 * and decode work on a writer or reader already in use, while encoded and decoded wrap them for a
 * single record. All end in TWireLayout, which passes the fields one by one to wire_detail; a
 * field that is itself a record goes on to its own TWireLayout. A nested record's layout line must
 * therefore stand before that of the record containing it.
 */
#pragma once

#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/catalogue/notifications.h"
#include "platform/diduda/socketrecords.h"
#include "bricks/messages/catalogue/streamrecords.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

// The bytes of every record that has a fixed layout: little-endian, packed, in field order. This
// is how such a record is written to and read from files and the network; a record is never
// copied raw onto or out of outside bytes.

template <class T> struct TWireLayout; // specialised below with the record's fields in order

// TWireLayout is declared but has no general definition, so a type without a layout line is
// refused here, at the call, instead of deep inside put or get.
template <class T>
concept WireRecord = requires
{
    TWireLayout<T>::kSize;
};

// Separates byte arrays from nested records: whatever is neither arithmetic nor a std::array of
// uint8_t is looked up in TWireLayout and does not compile without a layout.
template <class T> struct is_byte_array : std::false_type
{
};
template <size_t N> struct is_byte_array<std::array<uint8_t, N>> : std::true_type
{
};

// Bytes a record occupies outside; equal to its sizeof (checked for every record below).
template <WireRecord T> constexpr size_t wireSize()
{
    return TWireLayout<T>::kSize;
}

namespace wire_detail {

template <class V> constexpr size_t sizeOf()
{
    if constexpr (std::is_arithmetic_v<V>)
        return sizeof(V);
    else if constexpr (is_byte_array<V>::value)
        return std::tuple_size_v<V>;
    else
        return wireSize<V>();
}

// Fields are passed and returned by value: a packed field may not be bound to a reference.
template <class V> void put(cByteWriter& w, V v)
{
    if constexpr (std::is_same_v<V, float>)
        w.f32(v);
    else if constexpr (std::is_arithmetic_v<V> && sizeof(V) == 1)
        w.u8(uint8_t(v));
    else if constexpr (std::is_arithmetic_v<V> && sizeof(V) == 2)
        w.u16(uint16_t(v));
    else if constexpr (std::is_arithmetic_v<V> && sizeof(V) == 4)
        w.u32(uint32_t(v));
    else if constexpr (std::is_arithmetic_v<V> && sizeof(V) == 8)
        w.u64(uint64_t(v));
    else if constexpr (is_byte_array<V>::value)
        w.bytes(std::span<const uint8_t>(v));
    else
        TWireLayout<V>::put(w, v);
}

template <class V> V get(cByteReader& r)
{
    // float is tested first because it is also arithmetic and four bytes long: the u32 branch
    // would convert the bits as a number, turning 0x3F800000 into 1065353216.0 instead of 1.0.
    if constexpr (std::is_same_v<V, float>) {
        return r.f32();
    } else if constexpr (std::is_arithmetic_v<V> && sizeof(V) == 1) {
        return V(r.u8());
    } else if constexpr (std::is_arithmetic_v<V> && sizeof(V) == 2) {
        return V(r.u16());
    } else if constexpr (std::is_arithmetic_v<V> && sizeof(V) == 4) {
        // The cast brings back the sign of a signed field: 0xFFFFFFFF becomes -1 in an int32_t.
        return V(r.u32());
    } else if constexpr (std::is_arithmetic_v<V> && sizeof(V) == 8) {
        return V(r.u64());
    } else if constexpr (is_byte_array<V>::value) {
        V a{};
        auto b = r.bytes(a.size());
        std::copy(b.begin(), b.end(), a.begin());
        return a;
    } else {
        V inner{};
        TWireLayout<V>::get(r, inner);
        return inner;
    }
}

} // namespace wire_detail

// Writes the fields and nothing else, no length and no type mark, so the reading side has to know
// T beforehand.
template <WireRecord T> void encode(cByteWriter& w, const T& rec)
{
    TWireLayout<T>::put(w, rec);
}

// Reads wireSize<T>() bytes; on a short input `rec` is left unchanged, the reader fails and the
// result is false.
template <WireRecord T> bool decode(cByteReader& r, T& rec)
{
    // One check covers the whole record, so no field read below can run short halfway. A reader
    // that failed earlier is refused even if enough bytes remain, which keeps later records from
    // being filled from a wrong position.
    if (!r.ok() || r.remaining() < wireSize<T>()) {
        r.fail();
        return false;
    }
    T tmp{};
    TWireLayout<T>::get(r, tmp);
    rec = tmp;
    // True means only that enough bytes were there. A subKind is overwritten with the word read
    // and not compared with its default, so telling record kinds apart is left to the caller.
    return true;
}

template <WireRecord T> QByteArray encoded(const T& rec)
{
    QByteArray out;
    cByteWriter w(out);
    encode(w, rec);
    return out;
}

// Bytes beyond the record are ignored: 40 bytes give a TSoundStreamCfg from the first 36, while 35
// give nullopt.
template <WireRecord T> std::optional<T> decoded(std::span<const uint8_t> bytes)
{
    cByteReader r(bytes);
    T rec{};
    if (!decode(r, rec))
        return std::nullopt;
    return rec;
}

// The field list of a record, written once: its byte form and its size come from it. Fields are
// named directly so that the compiler knows they are packed.
#define OV_WIRE_EACH_1(M, a) M(a)
// A macro cannot expand itself again, so each field count has its own macro, which applies M to
// the first field and hands the rest to the next lower one.
#define OV_WIRE_EACH_2(M, a, ...) M(a) OV_WIRE_EACH_1(M, __VA_ARGS__)
#define OV_WIRE_EACH_3(M, a, ...) M(a) OV_WIRE_EACH_2(M, __VA_ARGS__)
#define OV_WIRE_EACH_4(M, a, ...) M(a) OV_WIRE_EACH_3(M, __VA_ARGS__)
#define OV_WIRE_EACH_5(M, a, ...) M(a) OV_WIRE_EACH_4(M, __VA_ARGS__)
#define OV_WIRE_EACH_6(M, a, ...) M(a) OV_WIRE_EACH_5(M, __VA_ARGS__)
#define OV_WIRE_EACH_7(M, a, ...) M(a) OV_WIRE_EACH_6(M, __VA_ARGS__)
#define OV_WIRE_EACH_8(M, a, ...) M(a) OV_WIRE_EACH_7(M, __VA_ARGS__)
#define OV_WIRE_EACH_9(M, a, ...) M(a) OV_WIRE_EACH_8(M, __VA_ARGS__)
#define OV_WIRE_EACH_10(M, a, ...) M(a) OV_WIRE_EACH_9(M, __VA_ARGS__)
#define OV_WIRE_EACH_11(M, a, ...) M(a) OV_WIRE_EACH_10(M, __VA_ARGS__)
#define OV_WIRE_EACH_12(M, a, ...) M(a) OV_WIRE_EACH_11(M, __VA_ARGS__)
// The fields push the macro names to the right until N meets the one for their count: with 3
// fields, _4 to _12 take EACH_12 down to EACH_4 and N is EACH_3. Twelve fields are the limit; a
// thirteenth needs a new EACH macro, one more parameter here and one more name in OV_WIRE_EACH.
#define OV_WIRE_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, N, ...) N
#define OV_WIRE_EACH(M, ...)                                                                                 \
    OV_WIRE_PICK(__VA_ARGS__, OV_WIRE_EACH_12, OV_WIRE_EACH_11, OV_WIRE_EACH_10, OV_WIRE_EACH_9,             \
                 OV_WIRE_EACH_8, OV_WIRE_EACH_7, OV_WIRE_EACH_6, OV_WIRE_EACH_5, OV_WIRE_EACH_4,             \
                 OV_WIRE_EACH_3, OV_WIRE_EACH_2, OV_WIRE_EACH_1)                                             \
    (M, __VA_ARGS__)
#define OV_WIRE_PUT(f) wire_detail::put(w, rec.f);
#define OV_WIRE_GET(f) rec.f = wire_detail::get<std::remove_cvref_t<decltype(rec.f)>>(r);
// Each field adds a "+size" term after the leading 0 of kSize, so TStreamTag gives 0 + 8 + 8 + 4 +
// 4 + 4 + 4 = 32. No rec exists at class scope, hence declval.
#define OV_WIRE_SIZE(f) +wire_detail::sizeOf<std::remove_cvref_t<decltype(std::declval<Rec&>().f)>>()

// The closing assertion stops the build when a field is left out or the struct has padding. It
// compares sums only, so a wrong field order passes and has to be checked against the struct by
// eye.
#define OV_WIRE_LAYOUT(T, ...)                                                                               \
    template <> struct TWireLayout<T>                                                                        \
    {                                                                                                        \
        using Rec = T;                                                                                       \
        static constexpr size_t kSize = 0 OV_WIRE_EACH(OV_WIRE_SIZE, __VA_ARGS__);                           \
        static void put(cByteWriter& w, const T& rec) { OV_WIRE_EACH(OV_WIRE_PUT, __VA_ARGS__) }             \
        static void get(cByteReader& r, T& rec) { OV_WIRE_EACH(OV_WIRE_GET, __VA_ARGS__) }                   \
    };                                                                                                       \
    static_assert(wireSize<T>() == sizeof(T), "the wire fields of " #T " do not cover its layout")

OV_WIRE_LAYOUT(IDX_T, time, secondWord, count);
OV_WIRE_LAYOUT(ARCHIVE_T_HDR, firstWord, secondWord, time, length);
OV_WIRE_LAYOUT(DATA_T, length, flags, channel);
OV_WIRE_LAYOUT(DATA_T_VIDEO, length, flags, channel, timeOffset, frameType, reserved);
OV_WIRE_LAYOUT(TParserTag, offset);

OV_WIRE_LAYOUT(TStreamTag, time, unused, subKind, streamKind, channel, rate);
OV_WIRE_LAYOUT(TVideoData, time, reserved, frameType, reserved2, width, height, bytesPerPixel, value5,
               flagBit, aspectMode, aspectNum, aspectDen);
OV_WIRE_LAYOUT(TSoundData, time, reserved, sampleRate, bytesPerSample, channels, value5);
OV_WIRE_LAYOUT(TEncodedText, time, reserved, textKind, reserved2);
OV_WIRE_LAYOUT(TRawBinaryData, time, reserved);

OV_WIRE_LAYOUT(TCmdRequestChunk, time, mode);
OV_WIRE_LAYOUT(TVRC3ChunkInfo, position, time, preview, last);
OV_WIRE_LAYOUT(TCmdPlay, time, direction, speed);
// speed comes before direction here but after it in TCmdPlay; the sum is the same either way, so
// the size check would not notice a swap.
OV_WIRE_LAYOUT(TVRC3Play, position, time, speed, direction);
OV_WIRE_LAYOUT(TCmdGetActivity, from, to, cells);
OV_WIRE_LAYOUT(TVRC3ActivityRequest, from, to, cells, channel);
OV_WIRE_LAYOUT(TCmdGetPreview, from, to);
OV_WIRE_LAYOUT(TChannelOn, channel);
OV_WIRE_LAYOUT(TArchiveEntry, start, end, number, channels);
OV_WIRE_LAYOUT(SPTZCommand, arg1, arg2, arg3);

OV_WIRE_LAYOUT(TNSRawData, tag);
OV_WIRE_LAYOUT(TNSBase, tag);
OV_WIRE_LAYOUT(TNSErrorCode, tag, error);

// TSrcTimeRange is packed too but has no line in this group: its CBrick pointer means nothing
// outside the process, and put and get have no branch for it.
OV_WIRE_LAYOUT(TNotifyBase, subKind);
OV_WIRE_LAYOUT(TVRC3ResetNotify, subKind, play);
OV_WIRE_LAYOUT(TVRC3ChunkRequestNotify, subKind, info);
OV_WIRE_LAYOUT(TVRC3ChunkFinished, subKind, info);
// Covers the 28-byte head only; the `count` level bytes have to be written and read separately.
OV_WIRE_LAYOUT(TActivityGist, subKind, from, to, channel, count);
OV_WIRE_LAYOUT(TReadyNotification, subKind, time, direction, speed);
OV_WIRE_LAYOUT(TStreamCfgHead, subKind, cfgClass, outputFormat, outputKind, chunkDuration, reserved);
OV_WIRE_LAYOUT(TBinaryStreamCfg, subKind, cfgClass, outputFormat, outputKind, chunkDuration, reserved);
// A base class is not a field that can be named, so the head's six fields are repeated before the
// record's own: 24 + 3 * 4 = 36 bytes.
OV_WIRE_LAYOUT(TSoundStreamCfg, subKind, cfgClass, outputFormat, outputKind, chunkDuration, reserved,
               sampleRate, bytesPerSample, channels);
OV_WIRE_LAYOUT(TVRC3SafeModeOn, subKind);
OV_WIRE_LAYOUT(TVRC3SafeModeOff, subKind);

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class cWorkerThreadReceiver;

// The record a brick is created with. It is kept by the brick and copied into the bricks it
// builds. On 64-bit Linux the queue word is a pointer, so the words after it move by four bytes;
// their order and the three 261-byte texts are unchanged. Pointers that bricks put into a
// parameter text take its first sizeof(void*) bytes (see PutPointer/GetPointer).
struct TBrickConfig
{
    static constexpr size_t kTextSize = 261;

    cWorkerThreadReceiver* queue = nullptr; // serves the brick's queues; null: the default receiver
    uint32_t brickClass = 0;                // "Read", "Pars", "Strm"; 0 for the fragment saver
    uint32_t inFormat = 0;
    uint32_t inKind = 0;
    uint32_t outFormat = 0;
    uint32_t outKind = 0;
    uint32_t extra = 0;
    char name[kTextSize] = {};
    char param[kTextSize] = {};
    char param2[kTextSize] = {};

    TBrickConfig() = default;
    TBrickConfig(const TBrickConfig& other) { copyFrom(other); }
    TBrickConfig& operator=(const TBrickConfig& other)
    {
        if (this != &other)
            copyFrom(other);
        return *this;
    }

    // Texts are cut to 260 bytes and always end with a NUL; the rest of the field is zeroed.
    static void SetText(char (&field)[kTextSize], std::string_view text)
    {
        std::memset(field, 0, kTextSize);
        std::memcpy(field, text.data(), text.size() < kTextSize - 1 ? text.size() : kTextSize - 1);
    }
    // The text up to its NUL, never past the field.
    static std::string_view Text(const char (&field)[kTextSize])
    {
        const void* nul = std::memchr(field, 0, kTextSize);
        return {field, nul ? size_t(static_cast<const char*>(nul) - field) : kTextSize};
    }

    // A pointer carried at the start of a parameter text (decoder, saver, disk reader).
    static void PutPointer(char (&field)[kTextSize], const void* p) { std::memcpy(field, &p, sizeof p); }
    template <class T> static T* GetPointer(const char (&field)[kTextSize])
    {
        void* p = nullptr;
        std::memcpy(&p, field, sizeof p);
        return static_cast<T*>(p);
    }

private:
    // The words and the three texts byte for byte, then the name's last byte forced to NUL; the
    // parameters are copied whole since they may carry binary values past a NUL.
    void copyFrom(const TBrickConfig& o)
    {
        queue = o.queue;
        brickClass = o.brickClass;
        inFormat = o.inFormat;
        inKind = o.inKind;
        outFormat = o.outFormat;
        outKind = o.outKind;
        extra = o.extra;
        std::memcpy(name, o.name, kTextSize);
        std::memcpy(param, o.param, kTextSize);
        std::memcpy(param2, o.param2, kTextSize);
        name[kTextSize - 1] = 0;
    }
};

static_assert(offsetof(TBrickConfig, brickClass) == sizeof(void*));
static_assert(offsetof(TBrickConfig, extra) == sizeof(void*) + 20);
static_assert(offsetof(TBrickConfig, name) == sizeof(void*) + 24);
static_assert(offsetof(TBrickConfig, param) == offsetof(TBrickConfig, name) + 261);
static_assert(offsetof(TBrickConfig, param2) == offsetof(TBrickConfig, param) + 261);

// What IsKnownInput / IsKnownOutput are asked about.
struct TContentDescriptor
{
    uint32_t format = 0;
    uint32_t kind = 0;
};
static_assert(sizeof(TContentDescriptor) == 8);

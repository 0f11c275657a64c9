#pragma once

#include "platform/diduda/memblock.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <span>

// What brickdump knows of a block that reaches a sink: its printed kind, its time, and where its
// elementary bytes (the frame, sound, text or data after the head) begin. Tags print as their
// sub-kind ("TagS", "TagF") and have no elementary bytes. Decoded kinds ("VRaw", "SRaw") are known
// too, so that a decoder put before the sink prints the same way.
struct TBlockView
{
    uint32_t kind = 0; // the sub-kind for tags
    std::optional<uint64_t> time;
    std::span<const uint8_t> bytes; // elementary bytes
    bool elementary = false;        // written by --es (not previews, not tags)
};

TBlockView viewOf(const cMemBlock& block);

// The line of a block: "<kind> ch=<n> t=<ms> len=<bytes>".
QByteArray blockLine(uint32_t channel, const TBlockView& view);

// What a play does with the blocks that reach its sinks.
class cDumpOutput
{
public:
    virtual ~cDumpOutput() = default;
    // Called in the chain's thread for every data block (not notifications) of the play.
    virtual void Block(uint32_t channel, const cMemBlock& block) = 0;
};

// Prints a line per block to a stream and writes one channel's elementary bytes into a file.
class cLineOutput : public cDumpOutput
{
public:
    explicit cLineOutput(std::FILE* out) : mOut(out) {}
    // False when the file cannot be written.
    bool SetElementaryFile(const QString& path, uint32_t channel);
    void Block(uint32_t channel, const cMemBlock& block) override;
    // Data blocks of each kind per channel.
    const std::map<std::pair<uint32_t, uint32_t>, uint64_t>& Counts() const { return mCounts; }
    bool Finish(QString& error);

private:
    std::FILE* mOut;
    QFile mEs;
    std::optional<uint32_t> mEsChannel;
    bool mEsFailed = false;
    std::map<std::pair<uint32_t, uint32_t>, uint64_t> mCounts;
};

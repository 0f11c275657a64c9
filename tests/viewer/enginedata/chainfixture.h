#pragma once

#include "platform/diduda/memblock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Archives made by vrc3gen and played through the real source, reader, parser, stream and
// (with decode) sound decoder plug-ins, as the engine plays them: what reaches the end of each
// channel's chain is what the engine's converters are given.
namespace chainfixture {

// A vrc3gen archive in the test folder, made once per name.
QString archive(const QString& name, const QStringList& genArgs);

struct TBlock
{
    uint32_t channel = 0;
    uint32_t kind = 0;  // the block kind ("SRaw", "ETxt", "BRaw", ...)
    QByteArray payload; // the block's bytes: head and data
    // The block again, made here (not in a plug-in's pools): "SRaw", "ETxt" and "BRaw" only.
    cMemBlock block() const;
};

// The data blocks of the channels, in the order they reached the sinks; tags are left out.
// False with the error when the play fails.
bool play(const QString& archive, const std::vector<uint32_t>& channels, bool decode,
          std::vector<TBlock>& out, QString& error);

} // namespace chainfixture

#pragma once

#include "tools/brickdump/player.h"

#include "bricks/messages/catalogue/notifications.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CBrick;
class cMemBlock;
class cWorkerThreadReceiver;

// The probing every kind of source shares: a parser and a sink after the reader, the archive
// list, then a play from the first recording's start and a chunk request whose answer holds the
// archive header. What differs between the kinds is in TReaderProbeRules.
namespace dumpprobe {

struct TReaderProbeRules
{
    QString listing;   // what timed out while the list was awaited ("listing the archive")
    QString noEntries; // the error when the list holds no entry; empty: such a list is accepted
    // A message notification that ends the wait for the list with the error it gives (an empty
    // text: not such a message).
    std::function<QString(const TNotifyMessage&)> failure;
    // The probe also sees the reader's own notifications (its chunk offers and messages).
    bool watchReader = false;
    // The range ends at the start of the chunk that holds the list's end (files), not at the
    // list's end itself.
    bool lastChunkStart = false;
};

// A brick served by the queue, put into `made`, that stands as the owner of `owned` and hands
// each command it sends up to the handler (in the queue's thread).
void NewOwner(cWorkerThreadReceiver* queue, CBrick* owned, std::function<void(const cMemBlock&)> handler,
              std::vector<CBrick*>& made);

// The reader of a source brick's configuration (its words and parameters) through the brick
// loader, put into `made`; null, with the error, when no plug-in builds one (`what` names the kind
// of reader in the error).
CBrick* CreateReader(cWorkerThreadReceiver* queue, TBrickConfig config, const char* what,
                     std::vector<CBrick*>& made, QString& error);

bool Probe(cWorkerThreadReceiver* queue, CBrick* reader, const QString& source, int timeoutMs,
           std::vector<CBrick*>& made, TDumpProbe& probe, QString& error, const TReaderProbeRules& rules);

} // namespace dumpprobe

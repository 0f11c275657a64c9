#pragma once

#include "platform/diduda/brick.h"

#include <vector>

// A brick that owns child bricks. Ownership is single: a child added here is destroyed by the
// holder when the holder goes (through destroyBrick, so on the child's own receiver thread), unless
// it was destroyed before - by "Kill", by destroyBrick, or by a plain delete on its own thread -
// in which case it has already left the holder. A child belongs to one holder at a time.
class DIDUDA_EXPORT CBrickHolder : public CBrick
{
public:
    CBrickHolder();
    ~CBrickHolder() override;

    // Adopts the child (taking it from any other holder).
    void Add(CBrick* child);
    // Gives the child back to the caller without destroying it; false when not held here.
    bool Remove(CBrick* child);
    bool Holds(CBrick* child) const;
    std::vector<CBrick*> Children() const;

    // Called by the framework when a child goes away: it leaves its holder.
    static void forget(CBrick* child);

private:
    std::vector<CBrick*> mChildren;
};

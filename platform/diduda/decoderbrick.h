#pragma once

#include "platform/diduda/brick.h"

// A decoder brick; its owner calls Destroy instead of deleting it, so a decoder with a thread of
// its own can stop that thread first.
class DIDUDA_EXPORT CDecoderBrick : public CBrick
{
public:
    CDecoderBrick();
    ~CDecoderBrick() override;

    // Disconnects the brick and deletes it at once on its receiver thread, otherwise through a
    // "Kill" served after its current handler.
    virtual void Destroy();
};

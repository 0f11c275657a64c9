#pragma once

#include <QImage>
#include <QString>

class cMemBlock;

// A decoder's picture block ("VRaw", or a preview's "RPrv": the picture head, then width x height 32-bit BGRA pixels,
// rows top first without padding) as an image over the block's own bytes: the image holds a
// reference to the block until its last copy goes, and nothing is copied. Its text "ms" is the
// recorded time (decimal milliseconds since 1970 UTC). A null image, with the reason, when the
// block does not hold such a picture (too short for its size, a hardware surface descriptor).
QImage pictureImage(const cMemBlock& block, QString* why = nullptr);

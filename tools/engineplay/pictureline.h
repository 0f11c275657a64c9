#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

// The MD5 of a picture's 32-bit BGRA bytes, rows top first, without row padding, as hexadecimal
// text (what ffmpeg's framemd5 gives for "-pix_fmt bgra").
QByteArray pictureMd5(const QImage& image);

// "frame ch=<n> t=<ms> w=<width> h=<height>[ md5=<hex>]" and a line end.
QByteArray pictureLine(uint32_t channel, int64_t timeMs, const QImage& image, bool withMd5);

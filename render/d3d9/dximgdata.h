#pragma once

#include "platform/d3d9/d3d9.h"
#include "render/image/hardwareframe.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

class cDrawImg;

// One recorded drawing call: `source`'s `sourceRect` goes to `destination`.
struct cDXCommand
{
    cDrawImg* source = nullptr;
    QRectF sourceRect;
    QRectF destination;
};

// What the Direct3D engine keeps for every image it touches: the image's own picture (or the
// hardware frame in its place), the texture and pixel shader made from it, and the drawing
// recorded into the image.
struct cDXImgData
{
    QImage picture;
    cHardwareFramePtr frame;
    IDirect3DTexture9* texture = nullptr;
    QString shaderText;
    IDirect3DPixelShader9* shader = nullptr;
    bool blend = true;
    bool dirty = true;
    int resetGeneration = 0;
    std::vector<cDXCommand> commands;

    bool hasPicture() const { return frame || !picture.isNull(); }
    QSize pictureSize() const { return frame ? frame->size() : picture.size(); }
};

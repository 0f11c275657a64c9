#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

// One picture of the library: its path under the resource root and how it is painted.
struct Picture
{
    QString path;
    std::function<QImage()> make;
};

QList<Picture> allPictures();

#pragma once

#include "render/image/drawimg.h"

class QWidget;

// An image that is a widget's window: the engines draw a screen onto its widget.
class DRAWENGINE_EXPORT cDrawScreen : public cDrawImg
{
public:
    cDrawScreen();
    ~cDrawScreen() override;

    void update() override;

    QWidget* widget() const { return mWidget; }
    // A null widget is ignored.
    void setWidget(QWidget* widget);

private:
    QWidget* mWidget = nullptr;
};

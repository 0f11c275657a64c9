#include "render/image/drawscreen.h"

#include <QWidget>

cDrawScreen::cDrawScreen() = default;

cDrawScreen::~cDrawScreen()
{
    // An engine may keep the widget itself as the screen's data; it must never free it.
    if (data() == mWidget)
        setData(nullptr);
    mWidget = nullptr;
}

void cDrawScreen::update()
{
    if (mWidget)
        mWidget->update();
}

void cDrawScreen::setWidget(QWidget* widget)
{
    if (widget)
        mWidget = widget;
}

#pragma once

#include "viewer/channels/dspeventchannel.h"
#include "viewer/channels/painter.h"

#include <memory>
#include <utility>
#include <vector>

class cDrawFontMap;

// Draws the on-screen events of a window as lines stacked from its bottom, newest lowest,
// coloured by channel: white, yellow for the sensor channel, red for the system channel.
class OVFRONT_EXPORT EventPainter : public Painter
{
    Q_OBJECT

public:
    static constexpr int kLineHeight = 16;
    static constexpr int kBottomMargin = 24;
    static constexpr int kLane = 4;

    EventPainter();
    ~EventPainter() override;

    void prepare() override;
    void draw(cDrawImg* target) override;
    void setGeometry(const QRect& geometry) override;

    const EventMap& shownEvents() const { return mShown; }
    // The rendered line of an event, null when there is none.
    cDrawImg* lineImage(const VRCEvent& event) const;

private:
    void renderLine(cDrawImg& image, const QString& text, int channel);
    cDrawImg& lineFor(const VRCEvent& event);

    EventMap mShown;
    std::vector<std::pair<VRCEvent, std::unique_ptr<cDrawImg>>> mLines;
    std::unique_ptr<cDrawFontMap> mWhite;
    std::unique_ptr<cDrawFontMap> mYellow;
    std::unique_ptr<cDrawFontMap> mRed;
};

/*
 * Draws the current screen events as lines of text, each rendered once into an image and reused
 * from frame to frame. prepare() fetches the events and brings the stored images into line with
 * them; draw() then only copies images to the target, so prepare() must run first for new events
 * to appear. The images are as wide as the geometry and are rendered again when it changes.
 */
#include "viewer/channels/eventpainter.h"

#include "render/fonts/drawfontmap.h"
#include "render/fonts/fontinfo.h"
#include "render/image/drawpaintermarkup.h"

#include <algorithm>

namespace {

std::unique_ptr<cDrawFontMap> lineFont(Qt::GlobalColor colour)
{
    return std::make_unique<cDrawFontMap>(cFontInfo(QStringLiteral("System"), 10, 75, 1, colour, Qt::black, true));
}

} // namespace

EventPainter::EventPainter() : mWhite(lineFont(Qt::white)), mYellow(lineFont(Qt::yellow)), mRed(lineFont(Qt::red))
{
    static const bool registered = [] {
        qRegisterMetaType<EventMap>("EventMap");
        return true;
    }();
    (void)registered;
}

EventPainter::~EventPainter() = default;

// Finds an image by comparing whole events, so equal events share one. The pointer is borrowed:
// mLines owns the image, and prepare() may delete it.
cDrawImg* EventPainter::lineImage(const VRCEvent& event) const
{
    for (const auto& line : mLines)
        if (line.first == event)
            return line.second.get();
    return nullptr;
}

cDrawImg& EventPainter::lineFor(const VRCEvent& event)
{
    if (cDrawImg* found = lineImage(event))
        return *found;
    mLines.emplace_back(event, std::make_unique<cDrawImg>());
    return *mLines.back().second;
}

void EventPainter::renderLine(cDrawImg& image, const QString& text, int channel)
{
    image.resize(geometry().width(), kLineHeight);
    if (image.size().isEmpty() || !image.beginUpdate())
        return;
    const cDrawFontMap& font = channel == VRCEvent::kSensorChannel   ? *mYellow
                               : channel == VRCEvent::kSystemChannel ? *mRed
                                                                     : *mWhite;
    // Clears earlier text to full transparency, so the picture behind shows through around the
    // letters.
    image.fillRect(image.rect(), QColor(0, 0, 0, 0));
    image.drawText(image.rect(), Qt::AlignHCenter | Qt::AlignVCenter, text, font);
    image.endUpdate();
}

void EventPainter::prepare()
{
    auto* events = qobject_cast<DspEventChannel*>(channel());
    if (!events)
        return;
    // Reading data() also drops expired events, so only those still due are shown.
    mShown = events->data().value<EventMap>();
    for (const VRCEvent& event : std::as_const(mShown)) {
        if (lineImage(event))
            continue;
        mLines.emplace_back(event, std::make_unique<cDrawImg>());
        renderLine(*mLines.back().second, event.text, event.channel);
    }
    // An image goes once its event is no longer shown, which keeps the store from growing.
    const auto gone = [this](const auto& line) {
        return std::find(mShown.cbegin(), mShown.cend(), line.first) == mShown.cend();
    };
    mLines.erase(std::remove_if(mLines.begin(), mLines.end(), gone), mLines.end());
}

void EventPainter::draw(cDrawImg* target)
{
    // Without a channel nothing can refresh the events, so the old lines are dropped instead of
    // staying on screen.
    if (!channel()) {
        mShown.clear();
        mLines.clear();
        return;
    }
    if (!target || mShown.isEmpty())
        return;
    cDrawPainterMarkup markup(geometry());
    // Reserves the margin before any line is placed.
    markup.allocateFrom(kLane, kBottomMargin);
    // Walks from the end of the map, so the newest event gets the first place in the lane.
    for (auto it = mShown.cend(); it != mShown.cbegin();) {
        --it;
        cDrawImg& image = lineFor(it.value());
        // Skipped before a place is allocated, so an unrendered line leaves no gap.
        if (image.size().isEmpty())
            continue;
        target->drawImage(markup.allocateFrom(kLane, kLineHeight), image);
    }
}

void EventPainter::setGeometry(const QRect& geometry)
{
    Painter::setGeometry(geometry);
    if (!channel())
        return;
    for (auto& line : mLines)
        renderLine(*line.second, line.first.text, line.first.channel);
}

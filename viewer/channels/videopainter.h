#pragma once

#include "viewer/channels/painter.h"
#include "platform/intake/vrcmessage.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <array>
#include <memory>

class cDrawFontMap;
class DspEventChannel;
class DspInfoChannel;
class DspVideoChannel;
struct ChannelInfo;

// Draws a window's video: the newest frame scaled into the window with its aspect kept, zoomed
// and panned with the mouse; or, while the engine reports a message, the message on a coloured
// background; or "Not Assigned". Over the frame it flashes a highlight when an event arrives and
// shades the cells of the motion-detector mask.
class OVFRONT_EXPORT VideoPainter : public Painter
{
    Q_OBJECT

public:
    enum Look
    {
        Alarm,   // message kind 1: red
        Neutral, // kind 2, and no video channel: blue-grey
        Notice,  // any other kind: green-grey
        LookCount
    };
    enum HighlightSlot
    {
        Ordinary,
        System, // channel 255
        Sensor, // channel 254
        SlotCount
    };

    VideoPainter();
    ~VideoPainter() override;

    void setChannel(DspChannel* channel) override;
    void setEventChannel(DspEventChannel* channel) { mEventChannel = channel; }
    void setInfoChannel(DspInfoChannel* channel) { mInfoChannel = channel; }

    QRectF zoom() const { return mZoom; }
    void setZoom(const QRectF& zoom);
    // The size the video is drawn at, (-1, -1) while no frame is shown.
    QSize videoFrameSize();

    void reconfig() override;
    void setGeometry(const QRect& geometry) override;
    void prepare() override;
    void draw(cDrawImg* target) override;
    bool event(QEvent* event) override;

    QRect target() const { return mTarget; }
    const QList<QRect>& maskCells() const { return mMaskCells; }
    // The highlight colour while an event's highlight lasts; invalid otherwise.
    QColor activeHighlight() const;
    bool highlightBlinksOn() const;

    // The runs of set cells of a mask (w by h cells, hexadecimal text), in cell units.
    static QList<QRect> maskRuns(int w, int h, const QString& text);

signals:
    // The zoom changed: the screen should draw again at once.
    void strongUpdateWanted();

private:
    DspVideoChannel* videoChannel() const;
    // Shows a look's background, drawn afresh when resized or when `always`.
    void showBackground(Look look, bool always);
    void renderCentred(cDrawImg& image, const QString& text, const cDrawFontMap& font);
    void prepareFrame(const ChannelInfo& info, DspVideoChannel* video);
    void updateHighlight();
    void updateMask();
    void zoomChanged();

    DspEventChannel* mEventChannel = nullptr;
    DspInfoChannel* mInfoChannel = nullptr;
    cDrawImg* mBackground = nullptr;
    cDrawImg mCaption;
    cDrawImg mDetails;
    cDrawImg mPlaceholder;
    std::array<cDrawImg, LookCount> mBackgrounds;
    std::unique_ptr<cDrawImg> mVideo;
    std::array<std::unique_ptr<cDrawFontMap>, LookCount> mDetailsFonts;
    std::array<std::unique_ptr<cDrawFontMap>, LookCount> mCaptionFonts;
    VRCMessage mShown;
    std::array<QDateTime, SlotCount> mHighlightAt;
    bool mHighlightEnabled = true;
    cDrawImg mHighlight;
    QColor mHighlightColour;
    bool mMaskEnabled = false;
    QList<QRect> mMaskCells;
    int mMaskWidth = -1;
    int mMaskHeight = -1;
    QString mMaskText;
    cDrawImg mMask;
    double mFrameWidth = -1.0;
    double mFrameHeight = -1.0;
    QRectF mZoom;
    bool mLayoutChanged = false;
    QPointF mDragPoint;
    QRect mTarget;
};

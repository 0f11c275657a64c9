#pragma once

#include "widgets/orbstyle_export.h"

#include <QFrame>

// A frame holding one inner frame, its viewport, which it keeps at a fixed aspect ratio, as large
// as fits and centred, whenever the portal is resized.
class ORBSTYLE_EXPORT OrbPortal : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(AcpectRatio aspect_ratio READ aspectRatio WRITE setAspectRatio)
    Q_PROPERTY(QFrame::Shape style READ portalFrameStyle WRITE setPortalFrameStyle)
    Q_PROPERTY(int linewidth READ portalFrameLineWidth WRITE setPortalFrameLineWidth)

public:
    // Any other value is treated as 4:3.
    enum AcpectRatio : int
    {
        Ratio4x3 = 0,
        Ratio3x2 = 1,
        Ratio5x3 = 2
    };
    Q_ENUM(AcpectRatio)

    explicit OrbPortal(QWidget* parent = nullptr, AcpectRatio ratio = Ratio4x3);

    AcpectRatio aspectRatio() const { return m_ratio; }
    void setAspectRatio(AcpectRatio ratio);

    QWidget* viewport() const;

    void setPortalFrameStyle(QFrame::Shape shape);
    QFrame::Shape portalFrameStyle() const;
    void setPortalFrameLineWidth(int width);
    int portalFrameLineWidth() const;

    QSize sizeHint() const override;

    // Width over height of a ratio value.
    static double ratioValue(AcpectRatio ratio);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitViewport(const QSize& size);

    AcpectRatio m_ratio;
    QFrame* m_viewport;
};

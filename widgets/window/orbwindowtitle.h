#pragma once

#include "widgets/orbstyle_export.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPoint>

class QHBoxLayout;
class QTextDocument;
class OrbBitmapButton;
class OrbTabPanel;
class OrbTabPanelButton;

// The title bar of the suite's frameless windows: the title, the name of the recorder being
// viewed, the program's own small widgets, a row of tab buttons used as a menu bar, and the
// minimise, maximise/restore and close buttons. The window is dragged by the bar.
class ORBSTYLE_EXPORT OrbWindowTitle : public QWidget
{
    Q_OBJECT

public:
    // The device name: a level-1 heading on a rounded glossy box, shortened with an ellipsis.
    class ORBSTYLE_EXPORT DeviceLabel : public QLabel
    {
    public:
        explicit DeviceLabel(QWidget* parent = nullptr, Qt::WindowFlags f = {});
        explicit DeviceLabel(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags f = {});

        QSize sizeHint() const override;
        QSize minimumSizeHint() const override;

        // The heading as painted in the given width: the text cut from its end, with an
        // ellipsis, until it fits.
        QString fittedHtml(int width) const;

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        QTextDocument* document() const;

        mutable QTextDocument* m_document = nullptr;
    };

    OrbWindowTitle(QWidget* parent, const QString& title);

    void setTitle(const QString& title);
    QString title() const;
    void setDeviceName(const QString& name);
    void setDeviceToolTip(const QString& tip);
    void setHiddenDevice(bool hidden);

    void addCustomWidget(QWidget* widget);
    void removeCustomWidget(QWidget* widget);

    void addButton(OrbTabPanelButton* button);
    void removeButton(OrbTabPanelButton* button, bool destroy);
    OrbTabPanelButton* createButton(const QString& text);
    OrbTabPanelButton* createButton(const QIcon& icon, const QString& text);
    OrbTabPanelButton* button(int index) const;
    int buttonsNumber() const;

    void setWindowControlsVisible(bool visible);

    // The parts of the bar, for the programs that need to reach them.
    QLabel* titleLabel() const { return m_titleLabel; }
    DeviceLabel* deviceLabel() const { return m_deviceLabel; }
    OrbTabPanel* tabPanel() const { return m_tabPanel; }
    OrbBitmapButton* minimizeButton() const { return m_minimize; }
    OrbBitmapButton* maximizeButton() const { return m_maximize; }
    OrbBitmapButton* closeButton() const { return m_close; }
    bool isDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* obj, QEvent* event) override;

private slots:
    void slotMaximizeClicked();

private:
    OrbBitmapButton* makeWindowButton(const QString& picture);

    QHBoxLayout* m_layout;
    QImage m_head;
    QImage m_tail;
    QImage m_background;
    QFont m_titleFont;
    OrbBitmapButton* m_close = nullptr;
    OrbBitmapButton* m_maximize = nullptr;
    OrbBitmapButton* m_minimize = nullptr;
    OrbTabPanel* m_tabPanel = nullptr;
    QLabel* m_titleLabel = nullptr;
    DeviceLabel* m_deviceLabel = nullptr;
    bool m_dragging = false;
    QPoint m_pressPos;
    QWidget* m_customContainer = nullptr;
};

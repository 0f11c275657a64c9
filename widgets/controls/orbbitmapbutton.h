#pragma once

#include "widgets/orbstyle_export.h"

#include <QIcon>
#include <QPushButton>

// A push button that is nothing but its icon's picture scaled to the button, with a small arrow
// when it carries a menu. The picture follows the button: the icon's Active picture while
// checked, Disabled while disabled, and the On state while the button is held down.
class ORBSTYLE_EXPORT OrbBitmapButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool keepAspectRatio READ keepAspectRatio WRITE setKeepAspectRatio)

public:
    explicit OrbBitmapButton(const QIcon& icon = QIcon(QStringLiteral(":/Resources/unknown.png")),
                             QWidget* parent = nullptr);
    explicit OrbBitmapButton(QWidget* parent);

    QSize sizeHint() const override;

    bool keepAspectRatio() const { return m_keepAspectRatio; }
    void setKeepAspectRatio(bool keep);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_keepAspectRatio = false;
};

#pragma once

#include "widgets/style/orbstyle.h"

#include <QObject>
#include <QPoint>

class QDialog;
class QLabel;

// Paints the decoration of a dialog (outline and glossy header) in place of its own painting and
// lets the user drag the dialog by its title label. A child of the dialog it serves.
class ORBSTYLE_EXPORT OrbStyle::DialogPolisher : public QObject
{
public:
    DialogPolisher(QDialog* dialog, QLabel* title);
    ~DialogPolisher() override;

    bool eventFilter(QObject* obj, QEvent* event) override;

    QLabel* titleLabel() const { return m_title; }

private:
    void paintDecoration(QDialog* dialog) const;

    bool m_dragging = false;
    QPoint m_pressPos;
    QLabel* m_title;
};

#pragma once

#include "widgets/orbstyle_export.h"

#include <QWidget>

class QVBoxLayout;
class OrbWindowTitle;

// The frameless top-level window of every program: the suite's title bar above one content
// widget supplied by the program.
class ORBSTYLE_EXPORT OrbWindow : public QWidget
{
    Q_OBJECT

public:
    explicit OrbWindow(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // Shows the title (rich text allowed) in the bar; the window's own title, the one the
    // desktop shows, gets the same text with every tag removed.
    void setWindowTitle(const QString& title);

    // A previous content widget leaves the layout but is neither hidden nor deleted.
    void setCentralWidget(QWidget* widget);
    QWidget* centralWidget() const { return m_central; }

    void setWindowControlsVisible(bool visible);
    OrbWindowTitle* orbWindowTitle() const { return m_title; }

private:
    OrbWindowTitle* m_title;
    QVBoxLayout* m_layout;
    QWidget* m_central = nullptr;
};

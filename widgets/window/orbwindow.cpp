/*
 * Stacks a title bar and at most one content widget in a vertical layout without gaps, and
 * forwards the title and the button visibility to the bar.
 */
#include "widgets/window/orbwindow.h"

#include "widgets/window/orbwindowtitle.h"

#include <QRegularExpression>
#include <QVBoxLayout>

OrbWindow::OrbWindow(QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f | Qt::FramelessWindowHint), m_title(nullptr), m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_title = new OrbWindowTitle(this, QStringLiteral("ZevizEviviv 0.1"));
    m_layout->addWidget(m_title);
}

void OrbWindow::setWindowTitle(const QString& title)
{
    // Needs a character between the brackets: "<b>Cam</b>" becomes "Cam", while "<>" stays as it
    // is.
    static const QRegularExpression tags(QStringLiteral("<[^<>]+>"));
    m_title->setTitle(title);
    QWidget::setWindowTitle(QString(title).remove(tags));
}

void OrbWindow::setCentralWidget(QWidget* widget)
{
    // Passing null only takes the old widget out.
    if (m_central)
        m_layout->removeWidget(m_central);
    m_central = widget;
    if (m_central)
        m_layout->addWidget(m_central);
}

void OrbWindow::setWindowControlsVisible(bool visible)
{
    m_title->setWindowControlsVisible(visible);
}

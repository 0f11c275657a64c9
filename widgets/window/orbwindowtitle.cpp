/*
 * Lays out a bar of child widgets from left to right and turns mouse input on it into a window
 * move. A press either hands the move to the platform or records the press point, after which
 * mouse moves shift the window until the release; m_dragging carries that state between the
 * handlers. Input on the two labels reaches the same handlers through the event filter. Tab
 * buttons and custom widgets are passed on to child containers. The device label measures and
 * paints its text with one shared document, so measuring has to come before drawing.
 */
#include "widgets/window/orbwindowtitle.h"

#include "widgets/controls/orbbitmapbutton.h"
#include "widgets/controls/orbtabpanel.h"
#include "widgets/style/orbstyle.h"
#include "widgets/window/systemmove.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

namespace {

constexpr int kBarHeight = 31;

} // namespace

OrbWindowTitle::OrbWindowTitle(QWidget* parent, const QString& title)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_head(QStringLiteral(":/Resources/title-head.png")),
      m_tail(QStringLiteral(":/Resources/title-tail.png")),
      m_background(QStringLiteral(":/Resources/title-background.png"))
{
    m_layout->setSpacing(1);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);

    m_titleFont.setWeight(QFont::Bold);
    m_titleFont.setPointSize(8);
    m_titleFont.setStyleHint(QFont::AnyStyle, QFont::PreferAntialias);

    QWidget::setWindowTitle(title);
    setFixedHeight(kBarHeight);

    // Keeps the title clear of the head image, which paintEvent draws straight onto the bar and
    // the layout knows nothing about.
    m_layout->addSpacing(m_head.width() + 10);

    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setFont(m_titleFont);
    m_titleLabel->setAlignment(Qt::AlignVCenter);
    QPalette white = m_titleLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_titleLabel->setPalette(white);
    // A label lies over the bar, so without the filter a press on it would not go through the
    // bar's drag logic first.
    m_titleLabel->installEventFilter(this);
    m_layout->addWidget(m_titleLabel);
    m_layout->addSpacing(10);

    m_deviceLabel = new DeviceLabel(this);
    m_deviceLabel->installEventFilter(this);
    m_deviceLabel->setMargin(2);
    m_deviceLabel->setFixedHeight(kBarHeight - 2);
    m_deviceLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    m_layout->addWidget(m_deviceLabel);
    m_layout->addSpacing(5);

    m_customContainer = new QWidget(this);
    auto* customLayout = new QHBoxLayout(m_customContainer);
    customLayout->setSpacing(1);
    customLayout->setContentsMargins(1, 1, 1, 1);
    m_layout->addWidget(m_customContainer);
    m_layout->addSpacing(5);

    m_tabPanel = new OrbTabPanel(this);
    m_tabPanel->setFixedHeight(kBarHeight - 5);
    m_layout->addWidget(m_tabPanel, 0, Qt::AlignTop);
    m_layout->addSpacing(10);

    // Creation order is screen order, since makeWindowButton appends each button to the layout.
    m_minimize = makeWindowButton(QStringLiteral(":/Resources/pb-minimize-normal.png"));
    m_maximize = makeWindowButton(QStringLiteral(":/Resources/pb-maximize-normal.png"));
    m_close = makeWindowButton(QStringLiteral(":/Resources/pb-close-normal.png"));
    // Room for the tail image, painted at the right edge.
    m_layout->addSpacing(m_tail.width());

    connect(m_minimize, &QPushButton::clicked, this, [this] {
        if (QWidget* w = parentWidget())
            w->showMinimized();
    });
    connect(m_maximize, &QPushButton::clicked, this, &OrbWindowTitle::slotMaximizeClicked);
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (QWidget* w = parentWidget())
            w->close();
    });

    if (QWidget* w = parentWidget()) {
        const Qt::WindowFlags flags = w->windowFlags();
        // A plain frameless window carries no button hints and keeps all three buttons. With any
        // other flags each button follows its own hint. The flags are read once here, so later
        // changes to them do not reach the buttons.
        if (flags != (Qt::Window | Qt::FramelessWindowHint)) {
            m_maximize->setVisible(flags.testFlag(Qt::WindowMaximizeButtonHint));
            m_minimize->setVisible(flags.testFlag(Qt::WindowMinimizeButtonHint));
            m_close->setVisible(flags.testFlag(Qt::WindowSystemMenuHint));
        }
    }
}

OrbBitmapButton* OrbWindowTitle::makeWindowButton(const QString& picture)
{
    const QPixmap pix(picture);
    auto* b = new OrbBitmapButton(QIcon(pix), this);
    // Clicking a window button must not take the keyboard focus away from the content.
    b->setFocusPolicy(Qt::NoFocus);
    // The button is exactly as large as its picture; one that fails to load gives a size of 0 by
    // 0.
    b->setFixedSize(pix.size());
    m_layout->addWidget(b);
    return b;
}

void OrbWindowTitle::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
    QWidget::setWindowTitle(title);
}

QString OrbWindowTitle::title() const
{
    return m_titleLabel->text();
}

void OrbWindowTitle::setDeviceName(const QString& name)
{
    m_deviceLabel->setText(name);
}

void OrbWindowTitle::setDeviceToolTip(const QString& tip)
{
    m_deviceLabel->setToolTip(tip);
}

void OrbWindowTitle::setHiddenDevice(bool hidden)
{
    m_deviceLabel->setHidden(hidden);
}

void OrbWindowTitle::addCustomWidget(QWidget* widget)
{
    // The layout makes the widget a child of the container, which then deletes it unless it is
    // given another parent.
    m_customContainer->layout()->addWidget(widget);
}

void OrbWindowTitle::removeCustomWidget(QWidget* widget)
{
    // The widget only leaves the layout: it stays a child of the container and is neither hidden
    // nor deleted.
    m_customContainer->layout()->removeWidget(widget);
}

void OrbWindowTitle::addButton(OrbTabPanelButton* button)
{
    m_tabPanel->addButton(button);
}

void OrbWindowTitle::removeButton(OrbTabPanelButton* button, bool destroy)
{
    m_tabPanel->removeButton(button, destroy);
}

OrbTabPanelButton* OrbWindowTitle::createButton(const QString& text)
{
    return m_tabPanel->createButton(text);
}

OrbTabPanelButton* OrbWindowTitle::createButton(const QIcon& icon, const QString& text)
{
    return m_tabPanel->createButton(icon, text);
}

OrbTabPanelButton* OrbWindowTitle::button(int index) const
{
    return m_tabPanel->button(index);
}

int OrbWindowTitle::buttonsNumber() const
{
    return m_tabPanel->buttonsNumber();
}

void OrbWindowTitle::setWindowControlsVisible(bool visible)
{
    // Overrides the choice made from the window flags in the constructor: true shows all three
    // buttons, even those the flags had hidden.
    m_maximize->setVisible(visible);
    m_minimize->setVisible(visible);
    m_close->setVisible(visible);
}

void OrbWindowTitle::slotMaximizeClicked()
{
    QWidget* w = parentWidget();
    if (!w)
        return;
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}

void OrbWindowTitle::mousePressEvent(QMouseEvent* event)
{
    // A maximized window is not dragged. When the platform takes the move over, m_dragging stays
    // false and mouseMoveEvent leaves the window alone.
    if (!window()->isMaximized() && !orb::startSystemMove(this)) {
        m_dragging = true;
        m_pressPos = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void OrbWindowTitle::mouseMoveEvent(QMouseEvent* event)
{
    // The press point is relative to the bar, so this relies on the bar sitting at the window's
    // top left corner. Pressed at (40, 10) with the pointer now at (500, 300), the window goes to
    // (460, 290).
    if (!window()->isMaximized() && m_dragging)
        window()->move(event->globalPosition().toPoint() - m_pressPos);
    QWidget::mouseMoveEvent(event);
}

void OrbWindowTitle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!window()->isMaximized())
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void OrbWindowTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::NoPen);
    // An image brush tiles, so the background fills any width; the two ends are drawn afterwards
    // to lie on top of it.
    p.setBrush(QBrush(m_background));
    p.drawRect(rect());
    p.drawImage(0, 0, m_head);
    p.drawImage(width() - m_tail.width(), 0, m_tail);
}

// Dragging works on the labels too: their mouse input is handed to the bar, dispatched by the
// button state rather than the event type.
bool OrbWindowTitle::eventFilter(QObject* obj, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        break;
    default:
        return QWidget::eventFilter(obj, event);
    }
    auto* source = qobject_cast<QWidget*>(obj);
    const auto* me = static_cast<QMouseEvent*>(event);
    // Positions arrive relative to the label, while m_pressPos is kept in bar coordinates. A press
    // at x 5 on a label that starts at x 50 becomes 55; unmapped, the window would jump by the
    // label's offset.
    const QPointF local = source ? QPointF(source->mapTo(this, me->position().toPoint())) : me->position();
    QMouseEvent mapped(me->type(), local, me->globalPosition(), me->button(), me->buttons(), me->modifiers(),
                       me->pointingDevice());
    // buttons() holds what is still down after the event, so the release of the left button
    // arrives here with left false and ends the drag.
    const bool left = me->buttons() & Qt::LeftButton;
    if (left && !m_dragging)
        mousePressEvent(&mapped);
    else if (left && m_dragging)
        mouseMoveEvent(&mapped);
    else if (!left && m_dragging)
        mouseReleaseEvent(&mapped);
    // Mouse input stops here and the labels' own handlers do not see it.
    return true;
}

OrbWindowTitle::DeviceLabel::DeviceLabel(QWidget* parent, Qt::WindowFlags f) : QLabel(parent, f) {}

OrbWindowTitle::DeviceLabel::DeviceLabel(const QString& text, QWidget* parent, Qt::WindowFlags f)
    : QLabel(text, parent, f)
{
}

QSize OrbWindowTitle::DeviceLabel::sizeHint() const
{
    // The width is fixed and does not follow the text, so a long name gets shortened and does not
    // widen the bar.
    return QSize(350, QLabel::sizeHint().height());
}

QSize OrbWindowTitle::DeviceLabel::minimumSizeHint() const
{
    return QSize(350, QLabel::minimumSizeHint().height());
}

QTextDocument* OrbWindowTitle::DeviceLabel::document() const
{
    // Created on first use and owned by the label. Later calls return the same document, still
    // holding the last HTML set on it.
    if (!m_document)
        m_document = new QTextDocument(const_cast<DeviceLabel*>(this));
    // Set on every call so that a changed label font is picked up.
    m_document->setDefaultFont(font());
    return m_document;
}

QString OrbWindowTitle::DeviceLabel::fittedHtml(int width) const
{
    static const QString open = QStringLiteral("<%1>").arg(QLatin1String("H1"));
    static const QString close = QStringLiteral("</%1>").arg(QLatin1String("H1"));
    QTextDocument* doc = document();
    const QString name = text();
    QString html = open + name + close;
    doc->setHtml(html);
    // Each round drops one more character and lays the text out again: "Ring 4" is tried as "Ring
    // ...", then "Ring...". It ends at the bare ellipsis even if that is still too wide, and an
    // empty text skips the loop. The document is left holding the returned HTML.
    for (qsizetype cut = 1; doc->idealWidth() > width && cut <= name.size(); ++cut) {
        html = open + name.left(name.size() - cut) + QStringLiteral("...") + close;
        doc->setHtml(html);
    }
    return html;
}

void OrbWindowTitle::DeviceLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect outer(QPoint(0, 1), QPoint(width() - 1, height() - 1));
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    p.setPen(light);
    p.setBrush(Qt::NoBrush);
    p.drawPath(OrbStyle::buttonPanelPath(QRectF(outer), 6, 0));

    const QRect in = outer.adjusted(1, 1, -1, -1);
    QLinearGradient grad(QPointF(in.left(), in.top()), QPointF(in.left(), in.bottom()));
    grad.setColorAt(0.3, light.darker(140));
    grad.setColorAt(0.57, light.darker(200));
    grad.setColorAt(0.61, dark);
    p.setPen(dark);
    p.setBrush(grad);
    p.drawPath(OrbStyle::buttonPanelPath(QRectF(in), 6, 0));

    QTextDocument* doc = document();
    // Called for its effect on the document, which it fills with the shortened heading; the
    // returned string is not needed.
    fittedHtml(in.width());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    // The document layout draws with the Text role, whereas a label's colour is its WindowText.
    ctx.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    ctx.clip = QRectF(0, 0, in.width(), in.height());
    // The document draws from its own origin, so the painter moves to the inner box first; the
    // clip set next is in those shifted coordinates.
    p.translate(in.topLeft());
    p.setClipRect(ctx.clip);
    doc->documentLayout()->draw(&p, ctx);
}

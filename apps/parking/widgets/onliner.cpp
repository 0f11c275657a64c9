/*
 * The last datagram's bytes stay in mRecord and its sender's address in mSender, and the picture
 * is drawn from these two alone. onUdp() empties the socket and requests a repaint; paintEvent()
 * then passes the record to layout(), which decodes the fields and derives each rectangle from the
 * widget's size. layout() and colourOf() are static and use no member, so equal bytes and an equal
 * area give an equal plate.
 */
#include "apps/parking/widgets/onliner.h"

#include <QHostAddress>
#include <QPainter>
#include <QRegularExpression>
#include <QUdpSocket>

namespace {

// The text of a fixed field up to its first zero byte.
QByteArray field(const QByteArray& record, int offset, int width)
{
    // mid() stops at the end of the record, so a field lying beyond it comes out short or empty. A
    // field without a zero byte is used at its full width.
    QByteArray bytes = record.mid(offset, width);
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

} // namespace

// The buffer gets its full size here because onUdp() reads at most mRecord.size() bytes. The zero
// fill gives empty fields until the first datagram arrives.
OnLiner::OnLiner(QWidget* parent, quint16 port)
    : QWidget(parent), mSocket(new QUdpSocket(this)), mRecord(OnLineRecord::kSize, '\0')
{
    mSocket->bind(QHostAddress::Any, port);
    connect(mSocket, &QUdpSocket::readyRead, this, &OnLiner::onUdp);
}

void OnLiner::onUdp()
{
    bool read = false;
    QHostAddress from;
    // Each read goes into the same buffer, so of three waiting datagrams the last one is shown,
    // with a single repaint.
    while (mSocket->hasPendingDatagrams()) {
        // A datagram longer than a record is cut to it; a shorter one overwrites its own length.
        const qint64 got = mSocket->readDatagram(mRecord.data(), mRecord.size(), &from);
        if (got <= 0)
            break;
        read = true;
    }
    if (!read)
        return;
    // The socket listens on both protocols: an IPv4 sender is named in its own form.
    bool v4 = false;
    const quint32 ip4 = from.toIPv4Address(&v4);
    mSender = v4 ? QHostAddress(ip4).toString() : from.toString();
    update();
}

QColor OnLiner::colourOf(const QString& comment)
{
    // The colour comes from a leading tag or from a comment that is a number as a whole:
    // "{3}Staff" and "3" both give dark blue, while "3 cars" fails to convert and counts as 0. A
    // number too large for 64 bits fails in the same way.
    static const QRegularExpression tag(QStringLiteral("^\\{(\\d+)\\}.*$"),
                                        QRegularExpression::DotMatchesEverythingOption);
    bool ok = false;
    qint64 n = 0;
    const QRegularExpressionMatch m = tag.match(comment);
    n = m.hasMatch() ? m.captured(1).toLongLong(&ok) : comment.toLongLong(&ok);
    if (!ok)
        n = 0;
    switch (n) {
    case 1:
        return QColor(Qt::darkRed);
    case 2:
        return QColor(Qt::darkGreen);
    case 3:
        return QColor(Qt::darkBlue);
    case 4:
        return QColor(Qt::darkCyan);
    case 5:
        return QColor(Qt::darkYellow);
    case 6:
        return QColor(Qt::darkMagenta);
    default:
        // Index 0 and tags without a palette entry are drawn on the neutral colour.
        return QColor(20, 20, 20);
    }
}

OnLiner::Plate OnLiner::layout(const QByteArray& record, const QString& sender, const QRect& area)
{
    Plate p;
    const QString comment =
        QString::fromUtf8(field(record, OnLineRecord::Layout::comment, OnLineRecord::Layout::commentWidth));
    p.background = colourOf(comment);
    // The tag is optional, so the pattern matches any comment: "{3}Staff" is shown as "Staff",
    // while a bare "3" sets the colour and stays visible as text.
    static const QRegularExpression stripTag(QStringLiteral("^(\\{\\d+\\})?(.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    p.comment = stripTag.match(comment).captured(2);
    const QString number =
        QString::fromLatin1(field(record, OnLineRecord::Layout::number, OnLineRecord::Layout::numberWidth));
    // The first six characters are the main part if only digits follow, and the rest is the
    // region: "A123BC77" gives "A123BC" and "77". When a pattern fails, its field shows the whole
    // number, so "A12" appears in both.
    static const QRegularExpression mainRx(QStringLiteral("^(.{6})\\d+$"));
    static const QRegularExpression regionRx(QStringLiteral("^.{6}(.+)$"));
    const QRegularExpressionMatch main = mainRx.match(number);
    p.mainPart = main.hasMatch() ? main.captured(1) : number;
    const QRegularExpressionMatch region = regionRx.match(number);
    p.regionPart = region.hasMatch() ? region.captured(1) : number;
    Q_UNUSED(sender);

    // Products are formed before the division, since 1 / 197 alone would be 0 in integers. An area
    // of 1000 by 500 at the origin gives L = 100, T = 100, PW = 800 and a plate 174 high, so U =
    // 34. The main field then starts at x = 104 and the region field at 701.
    const int W = area.width();
    const int H = area.height();
    const int L = area.left() + W / 10;
    const int T = area.top() + H / 5;
    const int PW = (8 * W) / 10;
    p.plate = QRect(QPoint(L, T), QPoint(L + PW - 1, T + (43 * PW) / 197 - 1));
    const int PH = p.plate.height();
    const int U = PH / 5;
    p.mainField = QRect(L + PW * 1 / 197, T + PW * 1 / 197, PW * 147 / 197, PW * 41 / 197);
    p.regionField = QRect(L + PW * 148 / 197, T + PW * 1 / 197, PW * 50 / 197, PW * 30 / 197);
    const int bottom = p.plate.bottom();
    // A QRect built from two points includes both corners, hence the -1. With the plate's bottom
    // at 273 the comment fills rows 307 to 340 and the address rows 375 to 408, each U high.
    p.commentLine = QRect(QPoint(L, bottom + U), QPoint(L + PW - 1, bottom + 2 * U - 1));
    p.addressLine = QRect(QPoint(L, bottom + 3 * U), QPoint(L + PW - 1, bottom + 4 * U - 1));
    return p;
}

void OnLiner::paintEvent(QPaintEvent*)
{
    // The plate is laid out on the whole widget, whatever part of it is repainted: a partial
    // repaint laid out on its own rectangle would draw a plate of another size into it.
    const Plate p = layout(mRecord, mSender, rect());
    QPainter painter(this);
    painter.fillRect(rect(), p.background);
    const int U = p.plate.height() / 5;
    painter.setPen(QPen(Qt::black, 5));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(p.plate, U, U, Qt::AbsoluteSize);
    painter.drawLine(p.mainField.right(), p.plate.top(), p.mainField.right(), p.plate.bottom());

    QFont f = painter.font();
    f.setBold(true);
    auto sized = [&f](const QRect& r) {
        QFont g = f;
        // Text takes 80% of its box height. The lower limit of 1 is needed because a very small
        // widget gives boxes of height 0, and a pixel size must be positive.
        g.setPixelSize(std::max(1, (8 * r.height()) / 10));
        return g;
    };
    painter.setPen(Qt::black);
    painter.setFont(sized(p.mainField));
    painter.drawText(p.mainField, Qt::AlignCenter, p.mainPart);
    painter.setFont(sized(p.regionField));
    painter.drawText(p.regionField, Qt::AlignCenter, p.regionPart);
    painter.setPen(Qt::white);
    painter.setFont(sized(p.commentLine));
    painter.drawText(p.commentLine, Qt::AlignCenter, p.comment);
    // The comment's font is kept here, as both lines have the same height.
    painter.drawText(p.addressLine, Qt::AlignRight | Qt::AlignVCenter, mSender);
}

/*
 * Slots for the different text sources differ only in side, lifetime and colour and all end in the
 * four-argument append. Texts and boxes wait in two lists until frame_slot draws them into a
 * picture. Both are timed by the clock that time_slot sets, not by real time, so the result does
 * not depend on how fast the conversion runs.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <limits>

namespace vrcexport {

// Burns texts (names, time, subtitles) and boxes into a camera's pictures. Each text sits on one
// of six sides and lives until its expiry on the archive clock; boxes live 250 ms.
class cFramePrinter : public QObject
{
    Q_OBJECT
public:
    enum eColor
    {
        White = 0,
        Red = 1,
        Yellow = 2
    };
    Q_ENUM(eColor)
    enum eSide
    {
        // The order carries meaning: frame_slot takes values below 3 as top sides and the value
        // modulo 3 as left, centre or right.
        TopLeft = 0,
        TopCenter,
        TopRight,
        BottomLeft,
        BottomCenter,
        BottomRight
    };
    Q_ENUM(eSide)

    static constexpr quint64 kNever = std::numeric_limits<quint64>::max();
    // Fixed line step in pixels, whatever the height of a text's rendering.
    static constexpr int kLineHeight = 15;
    static constexpr int kMargin = 8;
    static constexpr int kMaxTexts = 256; // a flood of texts drops the oldest

    explicit cFramePrinter(QObject* parent = nullptr);

public slots:
    bool create();
    void time_slot(quint64 ms) { mTime = ms; }
    void append(const QString& text, vrcexport::cFramePrinter::eSide side, quint64 timeout,
                vrcexport::cFramePrinter::eColor color);
    void append(const QString& text, vrcexport::cFramePrinter::eSide side, quint64 timeout)
    {
        append(text, side, timeout, White);
    }
    void append(const QString& text, vrcexport::cFramePrinter::eSide side) { append(text, side, 3000, White); }
    void append(const QString& text) { append(text, BottomCenter, 3000, White); }
    void text_slot(const QString& text) { append(text, BottomCenter, 3000, White); }
    void append_system(const QString& text) { append(text, BottomCenter, 5000, Red); }
    void append_rs(const QString& text) { append(text, BottomCenter, 3000, Yellow); }
    // Timeout 0 means no expiry, so the name stays through the whole clock.
    void append_devname(const QString& text) { append(text, TopLeft, 0, White); }
    // Just under a second, so that a text made at 10000 expires at 10999 and is gone when the next
    // one comes at 11000.
    void append_time(const QString& text) { append(text, BottomRight, 999, White); }
    void append_rect(const QRect& rect, const QColor& color);
    void frame_slot(const QImage& picture);

signals:
    void onData(const QImage& picture);

private:
    struct TText
    {
        QString text;
        eColor color;
        eSide side;
        quint64 expiry;
        // Filled by render() at the first picture that shows the text; null until then.
        QImage rendering;
        QString renderedText;
    };
    struct TBox
    {
        QRect rect;
        QColor color;
        // Last clock time in ms at which the box is still drawn.
        quint64 expiry;
    };

    void render(TText& item) const;

    QList<TText> mTexts;
    QList<TBox> mBoxes;
    quint64 mTime = 0;
};

} // namespace vrcexport

/*
 * Each button is tied to a Qt key code, which the mapper passes to buttonPressed(); that builds a
 * key press and sends it to the focused widget. This works only while the buttons leave the focus
 * where it is, or the press would go to the button itself.
 */
#include "apps/parking/widgets/screenkeybord.h"

#include "ui_screenkeybord.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalMapper>

ScreenKeybord::ScreenKeybord(QWidget* parent)
    : QFrame(parent), mUi(std::make_unique<Ui::Form>()), mMapper(new QSignalMapper(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Form"));
    mUi->setupUi(this);
    const std::pair<QPushButton*, int> keys[] = {
        {mUi->pb0, Qt::Key_0},
        {mUi->pb1, Qt::Key_1},
        {mUi->pb2, Qt::Key_2},
        {mUi->pb3, Qt::Key_3},
        {mUi->pb4, Qt::Key_4},
        {mUi->pb5, Qt::Key_5},
        {mUi->pb6, Qt::Key_6},
        {mUi->pb7, Qt::Key_7},
        {mUi->pb8, Qt::Key_8},
        {mUi->pb9, Qt::Key_9},
        {mUi->pbComma, Qt::Key_Comma},
        {mUi->pbSpace, Qt::Key_Space},
        {mUi->pbBackSpace, Qt::Key_Backspace},
        {mUi->pbDel, Qt::Key_Delete},
    };
    for (const auto& [button, key] : keys) {
        mMapper->setMapping(button, key);
        // map() without arguments finds the button through sender(), so it must be called by the
        // button's own signal.
        connect(button, &QPushButton::pressed, mMapper, qOverload<>(&QSignalMapper::map));
    }
    connect(mMapper, &QSignalMapper::mappedInt, this, &ScreenKeybord::buttonPressed);
}

ScreenKeybord::~ScreenKeybord() = default;

void ScreenKeybord::buttonPressed(int key)
{
    // Digits follow from their distance to Key_0, and the comma key types a dot, as addresses
    // need. Backspace and Delete carry no text and act through their key code.
    QString text;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        text = QString(QChar('0' + (key - Qt::Key_0)));
    else if (key == Qt::Key_Space)
        text = QStringLiteral(" ");
    else if (key == Qt::Key_Comma)
        text = QStringLiteral(".");
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, false, 1);
    // sendEvent() delivers before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(target, &press);
}

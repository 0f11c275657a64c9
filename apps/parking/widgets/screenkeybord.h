#pragma once

#include <QFrame>

#include <memory>

class QSignalMapper;
namespace Ui {
class Form;
}

// A numeric on-screen keyboard for touch screens: its buttons send key presses to whatever
// widget has the keyboard focus, and never take the focus themselves.
class ScreenKeybord : public QFrame
{
    Q_OBJECT
public:
    explicit ScreenKeybord(QWidget* parent = nullptr);
    ~ScreenKeybord() override;

public slots:
    void buttonPressed(int key);

private:
    std::unique_ptr<Ui::Form> mUi;
    QSignalMapper* mMapper;
};

#pragma once

class OrbBitmapButton;
class QGridLayout;
class QWidget;

// The form "subPlayback" of the jump panel: six jump buttons in one column.
class Ui_subPlayback
{
public:
    QGridLayout* gridLayout;
    OrbBitmapButton* bToNext;
    OrbBitmapButton* bForward;
    OrbBitmapButton* bToLast;
    OrbBitmapButton* bToFirst;
    OrbBitmapButton* bBackward;
    OrbBitmapButton* bToPrevious;

    void setupUi(QWidget* subPlayback);
    void retranslateUi(QWidget* subPlayback);
};

namespace Ui {
class subPlayback : public Ui_subPlayback
{
};
} // namespace Ui

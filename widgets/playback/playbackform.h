#pragma once

class OrbBitmapButton;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QWidget;

// The form "playback" of the playback panel: a bar of four button groups between two end caps.
// Object names are the ones the panel and its owner look buttons up by.
class Ui_playback
{
public:
    QGridLayout* gridLayout;
    QLabel* lStatPanel;
    QSpacerItem* horizontalSpacer;
    QWidget* widgetLeft;
    QHBoxLayout* horizontalLayout;
    OrbBitmapButton* bToBegin;
    OrbBitmapButton* bToFirst;
    OrbBitmapButton* bToPrevious;
    QSpacerItem* horizontalSpacer_2;
    QSpacerItem* horizontalSpacer_3;
    QWidget* widgetPlay;
    QHBoxLayout* horizontalLayout_2;
    OrbBitmapButton* bBackward;
    OrbBitmapButton* bPause;
    OrbBitmapButton* bSelection;
    OrbBitmapButton* bPlay;
    QSpacerItem* horizontalSpacer_5;
    QWidget* widgetRight;
    QHBoxLayout* horizontalLayout_3;
    OrbBitmapButton* bToNext;
    OrbBitmapButton* bToLast;
    OrbBitmapButton* bToEnd;
    QSpacerItem* horizontalSpacer_7;
    QWidget* widgetOther;
    QHBoxLayout* horizontalLayout_4;
    OrbBitmapButton* bGoto;
    QSpacerItem* horizontalSpacer_8;
    OrbBitmapButton* bSaveAvi;
    QSpacerItem* horizontalSpacer_10;
    OrbBitmapButton* bSaveJpeg;
    QSpacerItem* horizontalSpacer_9;
    QLabel* lEndPanel;

    void setupUi(QWidget* playback);
    void retranslateUi(QWidget* playback);
};

namespace Ui {
class playback : public Ui_playback
{
};
} // namespace Ui

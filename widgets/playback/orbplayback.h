#pragma once

#include "widgets/orbstyle_export.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QMenu;
class Ui_playback;

// The main row of playback buttons. It plays nothing itself: every click becomes one
// stateChanged signal carrying the button's bit, and the owner decides what it means. It also
// reports the selection playback mode chosen in the menu of "bSelection", shows each button's
// shortcut in its tool tip, and folds into two rows when it is narrow.
class ORBSTYLE_EXPORT OrbPlayback : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(Button state READ state WRITE setState)

public:
    // A fixed underlying type: a caller may pass any int, which the panel answers as no button.
    enum Button : int
    {
        ToBegin = 1,
        ToFirst = 2,
        Previous = 4,
        Backward = 8,
        Pause = 16,
        Play = 32,
        Next = 64,
        ToLast = 128,
        ToEnd = 256,
        Goto = 512,
        SaveJPG = 1024,
        SaveAVI = 2048
    };
    Q_ENUM(Button)

    explicit OrbPlayback(QWidget* parent = nullptr);
    ~OrbPlayback() override;

    // Checks the button of b (only the play-state buttons are checkable) and emits
    // stateChanged(b); the play state reported by state() stays what the user last clicked.
    void setState(Button b);
    Button state() const { return m_state; }

    using QWidget::isEnabled;
    using QWidget::setEnabled;
    void setEnabled(Button b, bool enabled);
    // True for every value that names a button, whether or not that button is enabled.
    bool isEnabled(Button b) const;

    // 0 off, 1 play in the selection by intersection, 2 by overlapping.
    int selectionType() const;

    QSize sizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void setSelectionType(int type);
    void setSelectionButtonVisible(bool visible = true);

signals:
    void stateChanged(int button);
    void selectionChanged(int type);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void slot_buttonClicked();
    void slot_playstateChanged(QAbstractButton* button);
    void slot_selectionStateChanged();

private:
    QAbstractButton* button(Button b) const;
    void connectSelectionActions(bool on);

    std::unique_ptr<Ui_playback> m_ui;
    QButtonGroup* m_playGroup = nullptr;
    Button m_state = Pause;
    QAction* m_playInSelection = nullptr;
    QAction* m_byIntersection = nullptr;
    QAction* m_byOverlapping = nullptr;
    QMenu* m_selectionMenu = nullptr;
    // Whether the four groups stand in one row; each panel folds on its own width.
    bool m_oneRow = true;
};

#pragma once

#include "widgets/orbstyle_export.h"
#include "widgets/style/orbstyleoption.h"

#include <QPushButton>
#include <QVector>

class QHBoxLayout;
class QMenu;

// A button of a tab panel, used like a menu-bar entry: checking it (a click) opens its menu or
// shows its popup widget under it; it unchecks when the menu closes.
class ORBSTYLE_EXPORT OrbTabPanelButton : public QPushButton
{
    Q_OBJECT

public:
    explicit OrbTabPanelButton(QWidget* parent = nullptr);
    OrbTabPanelButton(const QString& text, QWidget* parent);
    OrbTabPanelButton(const QIcon& icon, const QString& text, QWidget* parent);

    void setMenu(QMenu* menu);
    QMenu* menu() const { return m_menu; }
    void setPopupWidget(QWidget* widget);
    QWidget* popupWidget() const { return m_popup; }

    QSize sizeHint() const override;

    // The button's place in its row as it is painted: first, middle, last or only.
    int rowPosition() const;

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

protected slots:
    void slot_menuHide();

private:
    void fillOption(OrbStyleOptionPanelButton& opt) const;

    OrbStyleOptionPanelButton m_option;
    QMenu* m_menu = nullptr;
    QWidget* m_popup = nullptr;
};

// A row of tab panel buttons on a background with rounded bottom corners.
class ORBSTYLE_EXPORT OrbTabPanel : public QWidget
{
    Q_OBJECT

public:
    explicit OrbTabPanel(QWidget* parent = nullptr);
    ~OrbTabPanel() override;

    void addButton(OrbTabPanelButton* button);
    OrbTabPanelButton* createButton(const QString& text);
    OrbTabPanelButton* createButton(const QIcon& icon, const QString& text);
    void removeButton(OrbTabPanelButton* button, bool destroy);
    OrbTabPanelButton* button(int index) const;
    int buttonsNumber() const { return int(m_buttons.size()); }
    int indexOf(const OrbTabPanelButton* button) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void positionButtons();

    QVector<OrbTabPanelButton*> m_buttons;
    QHBoxLayout* m_layout;
};

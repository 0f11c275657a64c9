#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSpinBox;
namespace Ui {
class AddressDialogClass;
}

// Picks a parking recorder's address from the remembered list, edits that list and sets the two
// recorder ports of the whole client. Made for touch use, with an on-screen keyboard.
class AddressDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddressDialog(QWidget* parent = nullptr);
    ~AddressDialog() override;

    // The chosen address; empty when none was chosen.
    QString address() const { return mAddress; }

public slots:
    void cursorForward();
    void cursorBackward();
    void backspace();
    void menuRequested(const QPoint& pos);
    void currentItemChanged();
    void addressChanged(const QString& text);
    void addAddress();
    void removeAddress();
    void applyAddress();
    void saveSettings();
    void accept() override;
    void reject() override;

private:
    std::unique_ptr<Ui::AddressDialogClass> ui;
    QMenu* mMenu = nullptr;
    QAction* mAddAction = nullptr;
    QAction* mRemoveAction = nullptr;
    QString mAddress;
};

/*
 * The address list is edited directly in the list widget, and each add, remove or Return in the
 * line edit writes it to Settings at once, so Cancel drops the choice but keeps the edits. The
 * line edit is the one input: selecting a row copies its text there, Return writes it back to the
 * current row, and adding appends it as a new row. The ports are stored together with the list in
 * saveSettings(), so a changed spin box is kept only once one of these edits or OK follows.
 */
#include "apps/parking/widgets/addressdialog.h"

#include "apps/parking/settings/parkingsettings.h"
#include "apps/parking/widgets/screenkeybord.h"

#include "ui_addressdialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>

AddressDialog::AddressDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AddressDialogClass>())
{
    ui->setupUi(this);
    mMenu = new QMenu(tr("Addresses editor"), ui->listWidgetAddresses);
    mAddAction = mMenu->addAction(tr("Add address"), this, &AddressDialog::addAddress);
    mRemoveAction = mMenu->addAction(tr("Remove address"), this, &AddressDialog::removeAddress);

    // The widgets are filled before the signals are connected, so loading runs no slot. Without a
    // store the dialog still opens with what the form gives it.
    if (Settings* s = Settings::instance()) {
        ui->spinBoxTPPort->setValue(s->parkingPort());
        ui->spinBoxFileTransfer->setValue(s->fileTransferPort());
        ui->listWidgetAddresses->addItems(s->addresses());
    }

    connect(ui->lineEditAddress, &QLineEdit::returnPressed, this, &AddressDialog::applyAddress);
    connect(ui->lineEditAddress, &QLineEdit::textChanged, this, &AddressDialog::addressChanged);
    // The list emits this signal only under the custom context menu policy, which the form has to
    // set.
    connect(ui->listWidgetAddresses, &QWidget::customContextMenuRequested, this,
            &AddressDialog::menuRequested);
    connect(ui->listWidgetAddresses, &QListWidget::itemActivated, this, &AddressDialog::accept);
    connect(ui->listWidgetAddresses, &QListWidget::itemSelectionChanged, this,
            &AddressDialog::currentItemChanged);
    connect(ui->buttonNew, &QPushButton::clicked, this, &AddressDialog::addAddress);
    connect(ui->buttonRemove, &QPushButton::clicked, this, &AddressDialog::removeAddress);
    connect(ui->buttonOk, &QPushButton::clicked, this, &AddressDialog::accept);
    connect(ui->buttonCancel, &QPushButton::clicked, this, &AddressDialog::reject);
    auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    insert->setContext(Qt::WindowShortcut);
    connect(insert, &QShortcut::activated, this, &AddressDialog::addAddress);
    // A focused line edit claims Delete for its own text, so the shortcut removes a row when the
    // focus is elsewhere.
    auto* remove = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    remove->setContext(Qt::WindowShortcut);
    connect(remove, &QShortcut::activated, this, &AddressDialog::removeAddress);

    // This comes after the connections so that currentItemChanged() runs, fills the line edit and
    // enables the buttons.
    if (ui->listWidgetAddresses->count() > 0)
        ui->listWidgetAddresses->setCurrentRow(0);
}

// Defined here because unique_ptr needs the complete form class to delete it, and the header only
// declares that class.
AddressDialog::~AddressDialog() = default;

// The focus goes to the line edit so that the cursor shows and the on-screen keyboard, which types
// into the focused widget, reaches it. The false argument moves the cursor without selecting text.
void AddressDialog::cursorForward()
{
    ui->lineEditAddress->setFocus();
    ui->lineEditAddress->cursorForward(false);
    ui->lineEditAddress->setFocus();
}

void AddressDialog::cursorBackward()
{
    ui->lineEditAddress->setFocus();
    ui->lineEditAddress->cursorBackward(false);
    ui->lineEditAddress->setFocus();
}

void AddressDialog::backspace()
{
    ui->lineEditAddress->backspace();
    ui->lineEditAddress->setFocus();
}

void AddressDialog::menuRequested(const QPoint& pos)
{
    mRemoveAction->setEnabled(ui->listWidgetAddresses->itemAt(pos) != nullptr);
    mMenu->popup(ui->listWidgetAddresses->mapToGlobal(pos));
}

void AddressDialog::currentItemChanged()
{
    const QList<QListWidgetItem*> selected = ui->listWidgetAddresses->selectedItems();
    const bool any = !selected.isEmpty();
    ui->buttonOk->setEnabled(any);
    ui->buttonRemove->setEnabled(any);
    // With nothing selected the line edit keeps its text. Setting it emits textChanged, so
    // addressChanged() updates the New button as well.
    if (any)
        ui->lineEditAddress->setText(selected.first()->text());
}

void AddressDialog::addressChanged(const QString& text)
{
    ui->buttonNew->setEnabled(!text.isEmpty());
}

void AddressDialog::addAddress()
{
    ui->listWidgetAddresses->addItem(ui->lineEditAddress->text());
    // Making the new row current selects it, which enables OK: with three rows after the append,
    // row 2 is chosen.
    ui->listWidgetAddresses->setCurrentRow(ui->listWidgetAddresses->count() - 1);
    ui->lineEditAddress->setFocus();
    saveSettings();
}

void AddressDialog::removeAddress()
{
    // The edit is cleared first because taking the row out can select a neighbour, whose text
    // currentItemChanged() then puts here. Clearing afterwards would wipe that text.
    ui->lineEditAddress->clear();
    if (ui->listWidgetAddresses->count() > 0)
        delete ui->listWidgetAddresses->takeItem(ui->listWidgetAddresses->currentRow());
    saveSettings();
}

void AddressDialog::applyAddress()
{
    QListWidgetItem* item = ui->listWidgetAddresses->currentItem();
    if (!item || ui->lineEditAddress->text().isEmpty())
        return;
    item->setText(ui->lineEditAddress->text());
    saveSettings();
}

void AddressDialog::saveSettings()
{
    Settings* s = Settings::instance();
    if (!s)
        return;
    s->setParkingPort(ui->spinBoxTPPort->value());
    s->setFileTransferPort(ui->spinBoxFileTransfer->value());
    QStringList list;
    // The stored list is replaced as a whole, in row order.
    for (int i = 0; i < ui->listWidgetAddresses->count(); ++i)
        list << ui->listWidgetAddresses->item(i)->text();
    s->setAddresses(list);
}

void AddressDialog::accept()
{
    // Without a current row the dialog stays open, so an accepted dialog has taken its address
    // from a row.
    QListWidgetItem* item = ui->listWidgetAddresses->currentItem();
    if (!item)
        return;
    mAddress = item->text();
    saveSettings();
    QDialog::accept();
}

void AddressDialog::reject()
{
    // Clearing matters when the dialog is used again after an accept: address() must not return
    // the earlier choice.
    mAddress.clear();
    QDialog::reject();
}

#include "apps/parking/widgets/addressdialog.h"

#include "apps/parking/settings/parkingsettings.h"
#include "apps/parking/widgets/screenkeybord.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSpacerItem>
#include <QSpinBox>

AddressDialog::AddressDialog(QWidget* parent) : QDialog(parent)
{
    buildForm();
    mMenu = new QMenu(tr("Addresses editor"), listWidgetAddresses);
    mAddAction = mMenu->addAction(tr("Add address"), this, &AddressDialog::addAddress);
    mRemoveAction = mMenu->addAction(tr("Remove address"), this, &AddressDialog::removeAddress);

    if (Settings* s = Settings::instance()) {
        spinBoxTPPort->setValue(s->parkingPort());
        spinBoxFileTransfer->setValue(s->fileTransferPort());
        listWidgetAddresses->addItems(s->addresses());
    }

    connect(lineEditAddress, &QLineEdit::returnPressed, this, &AddressDialog::applyAddress);
    connect(lineEditAddress, &QLineEdit::textChanged, this, &AddressDialog::addressChanged);
    connect(listWidgetAddresses, &QWidget::customContextMenuRequested, this, &AddressDialog::menuRequested);
    connect(listWidgetAddresses, &QListWidget::itemActivated, this, &AddressDialog::accept);
    connect(listWidgetAddresses, &QListWidget::itemSelectionChanged, this, &AddressDialog::currentItemChanged);
    connect(buttonNew, &QPushButton::clicked, this, &AddressDialog::addAddress);
    connect(buttonRemove, &QPushButton::clicked, this, &AddressDialog::removeAddress);
    connect(buttonOk, &QPushButton::clicked, this, &AddressDialog::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &AddressDialog::reject);
    auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    insert->setContext(Qt::WindowShortcut);
    connect(insert, &QShortcut::activated, this, &AddressDialog::addAddress);
    auto* remove = new QShortcut(QKeySequence(Qt::Key_Delete), this);
    remove->setContext(Qt::WindowShortcut);
    connect(remove, &QShortcut::activated, this, &AddressDialog::removeAddress);

    if (listWidgetAddresses->count() > 0)
        listWidgetAddresses->setCurrentRow(0);
}

void AddressDialog::buildForm()
{
    setObjectName(QStringLiteral("AddressDialogClass"));
    resize(404, 371);
    setWindowTitle(tr("Karn-parking devices configurator"));

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("widget"));
    auto* panelGrid = new QGridLayout(panel);
    auto* label = new QLabel(tr("Device name (IP-address)"), panel);
    label->setObjectName(QStringLiteral("label"));
    lineEditAddress = new QLineEdit(panel);
    lineEditAddress->setObjectName(QStringLiteral("lineEditAddress"));
    lineEditAddress->setToolTip(tr("Address editor"));
    auto* label2 = new QLabel(tr("File transfer port"), panel);
    label2->setObjectName(QStringLiteral("label_2"));
    spinBoxFileTransfer = new QSpinBox(panel);
    spinBoxFileTransfer->setObjectName(QStringLiteral("spinBoxFileTransfer"));
    spinBoxFileTransfer->setToolTip(tr("File transfer port editor"));
    spinBoxFileTransfer->setRange(1, 65535);
    auto* label3 = new QLabel(tr("Karn parking port"), panel);
    label3->setObjectName(QStringLiteral("label_3"));
    spinBoxTPPort = new QSpinBox(panel);
    spinBoxTPPort->setObjectName(QStringLiteral("spinBoxTPPort"));
    spinBoxTPPort->setToolTip(tr("Karn parking port editor"));
    spinBoxTPPort->setRange(1, 65535);
    auto* keyboard = new ScreenKeybord(panel);
    keyboard->setObjectName(QStringLiteral("frame"));
    keyboard->setFrameShape(QFrame::StyledPanel);
    keyboard->setFrameShadow(QFrame::Raised);
    panelGrid->addWidget(label, 0, 0);
    panelGrid->addWidget(lineEditAddress, 1, 0);
    panelGrid->addWidget(label2, 2, 0);
    panelGrid->addWidget(spinBoxFileTransfer, 3, 0);
    panelGrid->addWidget(label3, 4, 0);
    panelGrid->addWidget(spinBoxTPPort, 5, 0);
    panelGrid->addWidget(keyboard, 6, 0, 7, 1);

    listWidgetAddresses = new QListWidget(this);
    listWidgetAddresses->setObjectName(QStringLiteral("listWidgetAddresses"));
    listWidgetAddresses->setToolTip(tr("Address list"));
    listWidgetAddresses->setContextMenuPolicy(Qt::CustomContextMenu);
    listWidgetAddresses->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listWidgetAddresses->setAlternatingRowColors(true);

    auto makeButton = [this](const char* name, const QString& text, const QString& tip, bool enabled) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setEnabled(enabled);
        b->setAutoDefault(false);
        return b;
    };
    buttonNew = makeButton("buttonNew", tr("Add"), tr("Create new address"), false);
    buttonNew->setShortcut(QKeySequence());
    buttonRemove = makeButton("buttonRemove", tr("Remove"), tr("Remove address"), false);
    buttonOk = makeButton("buttonOk", tr("OK"), tr("Accept address"), false);
    buttonCancel = makeButton("buttonCancel", tr("Cancel"), tr("Close"), true);

    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(buttonNew);
    buttons->addWidget(buttonRemove);
    buttons->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);

    auto* grid = new QGridLayout(this);
    grid->addWidget(panel, 0, 0);
    grid->addWidget(listWidgetAddresses, 0, 1);
    grid->addLayout(buttons, 1, 0, 1, 2);

    setTabOrder(lineEditAddress, listWidgetAddresses);
    setTabOrder(listWidgetAddresses, spinBoxFileTransfer);
    setTabOrder(spinBoxFileTransfer, spinBoxTPPort);
    setTabOrder(spinBoxTPPort, buttonNew);
    setTabOrder(buttonNew, buttonRemove);
    setTabOrder(buttonRemove, buttonOk);
    setTabOrder(buttonOk, buttonCancel);
}

void AddressDialog::cursorForward()
{
    lineEditAddress->setFocus();
    lineEditAddress->cursorForward(false);
    lineEditAddress->setFocus();
}

void AddressDialog::cursorBackward()
{
    lineEditAddress->setFocus();
    lineEditAddress->cursorBackward(false);
    lineEditAddress->setFocus();
}

void AddressDialog::backspace()
{
    lineEditAddress->backspace();
    lineEditAddress->setFocus();
}

void AddressDialog::menuRequested(const QPoint& pos)
{
    mRemoveAction->setEnabled(listWidgetAddresses->itemAt(pos) != nullptr);
    mMenu->popup(listWidgetAddresses->mapToGlobal(pos));
}

void AddressDialog::currentItemChanged()
{
    const QList<QListWidgetItem*> selected = listWidgetAddresses->selectedItems();
    const bool any = !selected.isEmpty();
    buttonOk->setEnabled(any);
    buttonRemove->setEnabled(any);
    if (any)
        lineEditAddress->setText(selected.first()->text());
}

void AddressDialog::addressChanged(const QString& text)
{
    buttonNew->setEnabled(!text.isEmpty());
}

void AddressDialog::addAddress()
{
    listWidgetAddresses->addItem(lineEditAddress->text());
    listWidgetAddresses->setCurrentRow(listWidgetAddresses->count() - 1);
    lineEditAddress->setFocus();
    saveSettings();
}

void AddressDialog::removeAddress()
{
    lineEditAddress->clear();
    if (listWidgetAddresses->count() > 0)
        delete listWidgetAddresses->takeItem(listWidgetAddresses->currentRow());
    saveSettings();
}

void AddressDialog::applyAddress()
{
    QListWidgetItem* item = listWidgetAddresses->currentItem();
    if (!item || lineEditAddress->text().isEmpty())
        return;
    item->setText(lineEditAddress->text());
    saveSettings();
}

void AddressDialog::saveSettings()
{
    Settings* s = Settings::instance();
    if (!s)
        return;
    s->setParkingPort(spinBoxTPPort->value());
    s->setFileTransferPort(spinBoxFileTransfer->value());
    QStringList list;
    for (int i = 0; i < listWidgetAddresses->count(); ++i)
        list << listWidgetAddresses->item(i)->text();
    s->setAddresses(list);
}

void AddressDialog::accept()
{
    QListWidgetItem* item = listWidgetAddresses->currentItem();
    if (!item)
        return;
    mAddress = item->text();
    saveSettings();
    QDialog::accept();
}

void AddressDialog::reject()
{
    mAddress.clear();
    QDialog::reject();
}

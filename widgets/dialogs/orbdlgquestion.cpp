/*
 * Builds a modal message box and returns how it was closed. Do creates the dialog on the stack,
 * fills in text, buttons, icon and check box, connects the button box to accept and reject, and
 * blocks in exec; the check box is read back only after that. The form object holds plain
 * pointers, while the widgets belong to the dialog through Qt's parent links. showEvent centres
 * the dialog over its parent as it appears.
 */
#include "widgets/dialogs/orbdlgquestion.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

// The dialog's form: the widgets with the object names the suite's translations and callers use.
struct OrbDlgQuestion::Form
{
    QGridLayout* gridLayout = nullptr;
    QLabel* lText = nullptr;
    QLabel* lIcon = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QCheckBox* cbDontShow = nullptr;

    // Lays out a grid of two columns: icon and text in row 0, the check box under the text in row
    // 1, and the buttons across both columns in row 2. It creates new widgets, so it is meant to
    // run once per dialog.
    void setupUi(QDialog* dlgQuestion)
    {
        if (dlgQuestion->objectName().isEmpty())
            dlgQuestion->setObjectName(QStringLiteral("dlgQuestion"));
        // Window modality blocks the parent's chain of windows, not the whole application.
        dlgQuestion->setWindowModality(Qt::WindowModal);
        dlgQuestion->resize(430, 152);
        gridLayout = new QGridLayout(dlgQuestion);
        gridLayout->setSpacing(6);
        gridLayout->setContentsMargins(9, 9, 9, 9);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        lText = new QLabel(dlgQuestion);
        lText->setObjectName(QStringLiteral("lText"));
        lText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        gridLayout->addWidget(lText, 0, 1, 1, 1);
        lIcon = new QLabel(dlgQuestion);
        lIcon->setObjectName(QStringLiteral("lIcon"));
        // Equal minimum and maximum widths fix the icon column at 64 pixels, while the height
        // stays free.
        lIcon->setMinimumSize(QSize(64, 0));
        lIcon->setMaximumSize(QSize(64, 16777215));
        lIcon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        gridLayout->addWidget(lIcon, 0, 0, 1, 1);
        buttonBox = new QDialogButtonBox(dlgQuestion);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::NoButton);
        gridLayout->addWidget(buttonBox, 2, 0, 1, 2);
        cbDontShow = new QCheckBox(dlgQuestion);
        cbDontShow->setObjectName(QStringLiteral("cbDontShow"));
        gridLayout->addWidget(cbDontShow, 1, 1, 1, 1);
        retranslateUi(dlgQuestion);
        QMetaObject::connectSlotsByName(dlgQuestion);
    }

    // Do overwrites the title and the text afterwards, so calling this again on a filled dialog
    // would lose both.
    void retranslateUi(QDialog* dlgQuestion)
    {
        dlgQuestion->setWindowTitle(QCoreApplication::translate("dlgQuestion", "Dialog"));
        lText->setText(QCoreApplication::translate("dlgQuestion", ""));
        lIcon->setText(QCoreApplication::translate("dlgQuestion", ""));
        cbDontShow->setText(QCoreApplication::translate("dlgQuestion", "Don't show this message again"));
    }
};

namespace {

// An empty path means no picture, as for NoIcon, and makes Do hide the icon label.
QString iconResource(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Information:
        return QStringLiteral(":/icons/Resources/icons/information.png");
    case QMessageBox::Warning:
        return QStringLiteral(":/icons/Resources/icons/warning.png");
    case QMessageBox::Critical:
        return QStringLiteral(":/icons/Resources/icons/critical.png");
    case QMessageBox::Question:
        return QStringLiteral(":/icons/Resources/icons/question.png");
    default:
        return QString();
    }
}

} // namespace

OrbDlgQuestion::OrbDlgQuestion(QWidget* parent) : QDialog(parent), ui(std::make_unique<Form>())
{
    ui->setupUi(this);
}

// Defined here because unique_ptr needs the complete Form to delete it, and the header only
// declares that type.
OrbDlgQuestion::~OrbDlgQuestion() = default;

int OrbDlgQuestion::Do(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                       QDialogButtonBox::StandardButtons buttons, QDialogButtonBox::StandardButton focused,
                       bool* dontShow)
{
    OrbDlgQuestion dlg(parent);
    Form& form = *dlg.ui;
    dlg.setWindowTitle(title);
    form.lText->setText(text);
    form.buttonBox->setStandardButtons(buttons);
    // The standard buttons must be set first: button() returns null for one that is not in the
    // box, and the focus is then left to Qt.
    if (QPushButton* b = form.buttonBox->button(focused))
        b->setFocus(Qt::OtherFocusReason);

    const QString picture = iconResource(icon);
    // All spare width goes to the text column.
    form.gridLayout->setColumnStretch(0, 0);
    form.gridLayout->setColumnStretch(1, 1);
    if (!picture.isEmpty())
        form.lIcon->setPixmap(QPixmap(picture));
    else
        form.lIcon->hide();

    if (dontShow)
        form.cbDontShow->setChecked(*dontShow);
    else
        form.cbDontShow->hide();

    // Buttons of the accept and yes roles emit accepted, those of the reject and no roles
    // rejected. A button of another role, such as Apply, does not close the dialog through these
    // connections.
    connect(form.buttonBox, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(form.buttonBox, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    const int result = dlg.exec();
    // Written back after a rejection too, so the caller's flag can change even when the result is
    // 0.
    if (dontShow)
        *dontShow = form.cbDontShow->isChecked();
    return result;
}

void OrbDlgQuestion::showEvent(QShowEvent* event)
{
    if (QWidget* parent = parentWidget()) {
        QRect g = geometry();
        // A parent of 800 by 600 at (100, 100) has its centre at (499, 399), so a dialog of 430 by
        // 152 lands at (285, 324).
        g.moveCenter(parent->mapToGlobal(parent->rect().center()));
        setGeometry(g);
    }
    // Called after the move, because QDialog picks a place itself only for a dialog that has not
    // been positioned yet.
    QDialog::showEvent(event);
}

void OrbDlgQuestion::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}

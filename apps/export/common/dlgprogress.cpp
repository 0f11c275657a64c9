#include "apps/export/common/dlgprogress.h"

#include "ui_dlgprogress.h"

#include <QPushButton>

cDlgProgress::cDlgProgress(QWidget* parent) : QDialog(parent), mUi(std::make_unique<Ui::Dialog>())
{
    mUi->setupUi(this);
    progressBar = mUi->progressBar;
    // A Return still on its way from the dialog before (the compressor's OK) must not cancel the
    // run: only a click, Space on the button or Escape does.
    for (QAbstractButton* b : mUi->buttonBox->buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(b)) {
            push->setAutoDefault(false);
            push->setDefault(false);
        }
    }
}

cDlgProgress::~cDlgProgress() = default;

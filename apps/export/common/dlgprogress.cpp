#include "apps/export/common/dlgprogress.h"

#include "ui_dlgprogress.h"

cDlgProgress::cDlgProgress(QWidget* parent) : QDialog(parent), mUi(std::make_unique<Ui::Dialog>())
{
    mUi->setupUi(this);
    progressBar = mUi->progressBar;
}

cDlgProgress::~cDlgProgress() = default;

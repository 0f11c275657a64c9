#pragma once

#include <QDialog>

#include <memory>

class QProgressBar;
namespace Ui {
class Dialog;
}

// The progress dialog of both export tools: a bar the program sets and a Cancel button that
// hides the dialog, which the reading loop takes as the user's cancel.
class cDlgProgress : public QDialog
{
    Q_OBJECT
public:
    explicit cDlgProgress(QWidget* parent = nullptr);
    ~cDlgProgress() override;

    QProgressBar* progressBar = nullptr; // owned by the dialog

private:
    std::unique_ptr<Ui::Dialog> mUi;
};

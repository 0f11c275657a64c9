#pragma once

#include "widgets/orbstyle_export.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>

#include <memory>

// The suite's message and question box. Programs call Do, which builds the dialog, runs it
// modally and returns 1 when it was accepted (a button of the accept or yes role), else 0.
class ORBSTYLE_EXPORT OrbDlgQuestion : public QDialog
{
    Q_OBJECT

public:
    // dontShow, when not null, is shown as the "Don't show this message again" box and receives
    // its state when the dialog closes.
    static int Do(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                  QDialogButtonBox::StandardButtons buttons, QDialogButtonBox::StandardButton focused,
                  bool* dontShow);

protected:
    explicit OrbDlgQuestion(QWidget* parent = nullptr);
    ~OrbDlgQuestion() override;

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Form;
    std::unique_ptr<Form> ui;
};

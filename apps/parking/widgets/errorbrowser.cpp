/*
 * Stacks a text view above an OK button, and showError() runs this dialog as a local object, so
 * the call returns only once the user has closed it.
 */
#include "apps/parking/widgets/errorbrowser.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

ErrorBrowser::ErrorBrowser(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent), mBrowser(new QTextBrowser(this))
{
    resize(512, 384);
    setWindowTitle(title);
    // Error texts carry file names and recorder replies: they are shown as they are, never
    // interpreted as markup.
    mBrowser->setPlainText(text);
    auto* ok = new QPushButton(tr("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    // The stretches on both sides keep the button at its natural width in the middle.
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mBrowser);
    layout->addLayout(row);
}

void ErrorBrowser::showError(const QString& title, const QString& text, QWidget* parent)
{
    ErrorBrowser dialog(title, text, parent);
    dialog.exec();
}

QString ErrorBrowser::text() const
{
    // The text is read back from the view, which holds the only copy.
    return mBrowser->toPlainText();
}

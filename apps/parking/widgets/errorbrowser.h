#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

// The error dialog of every parking page: the text in a scrollable view and an OK button.
class ErrorBrowser : public QDialog
{
    Q_OBJECT
public:
    ErrorBrowser(const QString& title, const QString& text, QWidget* parent = nullptr);

    // Builds one, runs it modally and destroys it.
    static void showError(const QString& title, const QString& text, QWidget* parent = nullptr);

    QString text() const;

private:
    QTextBrowser* mBrowser;
};

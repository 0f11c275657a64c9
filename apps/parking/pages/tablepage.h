#pragma once

#include <QString>

class QLineEdit;
class QRadioButton;
class QWidget;

// What the table pages (archive, access list) share: the title with the table's source, the
// number filter's controls and a worker's error report.
namespace tablepage {

// The page title as the main window shows it; the source stands in brackets while shown.
QString titleText(const QString& page, bool showSource, const QString& source);

// The filter mode of the checked radio button (platerules' modes), -1 when none is checked.
int filterMode(const QRadioButton* full, const QRadioButton* notRegionalSymbols,
               const QRadioButton* notRegionalNumbers);

// The filter's text line and mode buttons follow the filter check box.
void enableFilterControls(QLineEdit* line, QRadioButton* full, QRadioButton* notRegionalSymbols,
                          QRadioButton* notRegionalNumbers, bool enabled);

// Shows a worker's result when it carries an error; true when it did.
bool showWorkerError(QString result, const QString& title, QWidget* parent);

} // namespace tablepage

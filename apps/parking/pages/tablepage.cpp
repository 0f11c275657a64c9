/*
 * Builds the title markup, reads and switches the number filter's controls and reports worker
 * errors for the table pages; it keeps no state, so each call works only on its arguments.
 */
#include "apps/parking/pages/tablepage.h"

#include "apps/parking/records/platerules.h"
#include "apps/parking/widgets/errorbrowser.h"

#include <QLineEdit>
#include <QRadioButton>

namespace tablepage {

QString titleText(const QString& page, bool showSource, const QString& source)
{
    QString text = QStringLiteral("<center><font color='white' size='+2'>") + page;
    // Closing the first font here leaves exactly one open in either case, which the shared ending
    // closes. The source is escaped, so a name such as a<b shows as text instead of being read as
    // markup.
    if (showSource)
        text += QStringLiteral(" - </font><font color='White' size='+2'><I>[") + source.toHtmlEscaped() +
                QStringLiteral("]</I>");
    return text + QStringLiteral("</font></center>");
}

int filterMode(const QRadioButton* full, const QRadioButton* notRegionalSymbols,
               const QRadioButton* notRegionalNumbers)
{
    if (full->isChecked())
        return platerules::FullCoincidence;
    if (notRegionalSymbols->isChecked())
        return platerules::NotRegionalSymbols;
    if (notRegionalNumbers->isChecked())
        return platerules::NotRegionalNumbers;
    return -1;
}

void enableFilterControls(QLineEdit* line, QRadioButton* full, QRadioButton* notRegionalSymbols,
                          QRadioButton* notRegionalNumbers, bool enabled)
{
    line->setEnabled(enabled);
    for (QRadioButton* r : {full, notRegionalSymbols, notRegionalNumbers})
        r->setEnabled(enabled);
}

bool showWorkerError(QString result, const QString& title, QWidget* parent)
{
    if (result.isEmpty())
        return false;
    // remove() takes out each "Error=" in the text, not just a leading one.
    result.remove(QLatin1String("Error="));
    ErrorBrowser::showError(title, result, parent);
    return true;
}

} // namespace tablepage

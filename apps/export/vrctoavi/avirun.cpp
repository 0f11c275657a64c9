/*
 * Collects the input files from the command line and derives an output name from an input.
 */
#include "apps/export/vrctoavi/avirun.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace vrcexport {

void TAviRun::readArguments(const QStringList& all)
{
    arguments = all;
    inputs.clear();
    for (qsizetype i = 1; i < all.size(); ++i) {
        const QString& a = all[i];
        // An absolute path starts with "/" too, so such a word is skipped only when it names no
        // file.
        if (a.startsWith('/') && !QFileInfo(a).isFile())
            continue;
        if (a.startsWith('-'))
            continue;
        if (QFileInfo(a).isFile())
            inputs.append(a);
    }
}

QString TAviRun::outputFor(const QString& input)
{
    static const QRegularExpression extension(QStringLiteral("\\.\\w+$"));
    QString out = input;
    // "a.b.vrc3" becomes "a.b.avi"; a name without an extension stays as it is.
    out.replace(extension, QStringLiteral(".avi"));
    return out;
}

} // namespace vrcexport

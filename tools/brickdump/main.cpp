// brickdump: a developer's look into the brick plug-ins.
#include "gantry/brickloader.h"
#include "options.h"
#include "pluginreport.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    cDumpCommandLine commandLine;
    TDumpOptions options;
    QString error;
    if (!commandLine.parse(app.arguments(), options, error)) {
        err << "brickdump: " << error << "\n" << commandLine.helpText();
        return 2;
    }
    if (!options.plugins) {
        out << commandLine.helpText();
        return 0;
    }
    if (!options.brickFolder.isEmpty())
        CBrickLoader::SetPluginFolder(options.brickFolder);
    reportPlugins(out);
    return 0;
}

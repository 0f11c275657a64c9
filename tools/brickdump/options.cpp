#include "options.h"

cDumpCommandLine::cDumpCommandLine()
    : mPlugins(QStringLiteral("plugins"),
               QStringLiteral("List the plug-ins and the configuration words they accept.")),
      mBricks(QStringLiteral("bricks"), QStringLiteral("Use the plug-ins of <folder>."),
              QStringLiteral("folder"))
{
    mParser.setApplicationDescription(QStringLiteral("Inspects brick plug-ins."));
    mParser.addHelpOption();
    mParser.addOption(mPlugins);
    mParser.addOption(mBricks);
}

bool cDumpCommandLine::parse(const QStringList& arguments, TDumpOptions& options, QString& error)
{
    if (!mParser.parse(arguments)) {
        error = mParser.errorText();
        return false;
    }
    if (!mParser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument: %1").arg(mParser.positionalArguments().first());
        return false;
    }
    options.plugins = mParser.isSet(mPlugins);
    options.brickFolder = mParser.value(mBricks);
    if (!options.plugins && !mParser.isSet(QStringLiteral("help"))) {
        error = QStringLiteral("Nothing to do: give --plugins.");
        return false;
    }
    return true;
}

#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// What brickdump was asked to do. Each mode adds its options here and in options.cpp.
struct TDumpOptions
{
    bool plugins = false; // --plugins: which plug-ins accept which configuration words
    QString brickFolder;  // --bricks: plug-in folder instead of the default
};

class cDumpCommandLine
{
public:
    cDumpCommandLine();

    // False with a message when the arguments (program name first) make no sense.
    bool parse(const QStringList& arguments, TDumpOptions& options, QString& error);
    QString helpText() const { return mParser.helpText(); }

private:
    QCommandLineParser mParser;
    QCommandLineOption mPlugins;
    QCommandLineOption mBricks;
};

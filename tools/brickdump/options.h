#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What brickdump was asked to do. Each mode adds its options here and in options.cpp.
struct TDumpOptions
{
    enum class eMode
    {
        Help,
        Plugins, // --plugins: which plug-ins accept which configuration words
        List,    // --list SOURCE: the channels of the archive's header and its range
        Play,    // SOURCE: the blocks that reach the sinks of a play
    };

    eMode mode = eMode::Help;
    QString brickFolder; // --bricks: plug-in folder instead of the default
    QString source;
    std::optional<uint32_t> channel;
    std::optional<uint64_t> fromMs;
    std::optional<uint64_t> toMs;
    QString esFile;
    bool decode = false;   // --decode: decoded pictures and samples reach the sinks
    int timeoutMs = 15000; // --timeout: give up when nothing arrives for this long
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
    QCommandLineOption mList;
    QCommandLineOption mChannel;
    QCommandLineOption mFrom;
    QCommandLineOption mTo;
    QCommandLineOption mEs;
    QCommandLineOption mTimeout;
    QCommandLineOption mDecode;
};

/*
 * Gives settings tests a known start and end. SetUp closes OVSettings before deleting the ini
 * file, because shutdown writes pending values and would otherwise bring the old file back, then
 * recreates the work folder empty.
 */
#pragma once

#include "settings/ovsettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <ostream>

// GoogleTest finds this overload through QString's own namespace, so a failed comparison shows
// readable quoted text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Starts every test from an empty per-user settings file.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OVSettings::shutdown();
        QFile::remove(userFile());
        QDir(work()).removeRecursively();
        QDir().mkpath(work());
    }
    void TearDown() override { OVSettings::shutdown(); }

    static QString userFile()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/Orb/Ostrovid.ini");
    }
    static QString work() { return QDir::homePath() + QStringLiteral("/work"); }

    // An existing file under the private work folder.
    static QString touch(const QString& name)
    {
        const QString path = work() + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
};

#pragma once

#include <QDomElement>
#include <QString>

// The attributes of a template's channel element that name a source, as engineplay's SOURCE
// gives them: an archive file ("file"), a folder ("directory"), "disk:NAME" ("disk") or
// "net:LOGIN:PASSWORD@HOST[:PORT]" (a networked recorder's archive, "vrc3.archive").
struct TPlaySource
{
    QString source;
    QString url;
    QString login;
    QString password; // the digest of the password, as templates hold it

    // False, with the error, when SOURCE names nothing that can be played.
    static bool FromArgument(const QString& argument, TPlaySource& out, QString& error);

    // Sets the source attributes of a channel element.
    void ApplyTo(QDomElement& element) const;
};

namespace playsource {

// Where the password of "net:LOGIN@HOST[:PORT]" comes from when the argument leaves it out: this
// environment variable, or else the first line of standard input, so that it never stands in the
// process list.
inline constexpr const char* kPasswordVariable = "ENGINEPLAY_PASSWORD";

bool LacksPassword(const QString& argument);
QString WithPassword(const QString& argument, const QString& password);
// The argument as messages may show it: a recorder's password becomes "***".
QString Shown(const QString& argument);

} // namespace playsource

/*
 * Fills the input words and text fields of a loader configuration for an archive path, a disk or a
 * recorder, and leaves the output words as the caller passed them.
 */
#include "viewer/engine/sourceconfig.h"

#include "bricks/messages/catalogue/kinds.h"

namespace sourceconfig {

namespace {

// Taking the array by reference lets only a field of exactly kTextSize chars compile.
void setText(char (&field)[TBrickConfig::kTextSize], const QByteArray& bytes)
{
    TBrickConfig::SetText(field, std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace

void Folder(const QString& path, TBrickConfig& c)
{
    c.inFormat = mk::kFormatVrc3;
    c.inKind = FOURCC("Fold");
    setText(c.param, path.toLocal8Bit());
}

void Disk(const QString& name, TBrickConfig& c)
{
    c.inFormat = mk::kFormatVrc3;
    c.inKind = FOURCC("Disk");
    setText(c.param, name.toLocal8Bit());
}

void Recorder(bool live, const QString& address, const QString& login, const QString& digest, TBrickConfig& c)
{
    c.inFormat = mk::kFormatVrc3;
    c.inKind = live ? FOURCC("Cam ") : FOURCC("Karn");
    setText(c.param, address.toUtf8());
    setText(c.param2, (login + QLatin1Char(':') + digest).toUtf8());
}

} // namespace sourceconfig

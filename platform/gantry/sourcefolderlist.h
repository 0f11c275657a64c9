#pragma once

#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>

// A recorder disk and the archive folders found on it.
using SourceFolderList = QPair<QString, QStringList>;

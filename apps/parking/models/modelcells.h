#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// What both table models show alike.
namespace modelcells {

inline constexpr char kDateFormat[] = "dd MMMM yyyy hh:mm:ss";

QString dateText(const QDateTime& time);
// The solid brush of a comment's colour tag, or nothing.
QVariant tagBackground(const QString& comment);
// Centred header texts and row numbers counted from 1.
QVariant header(int section, Qt::Orientation orientation, int role, const QStringList& titles);

} // namespace modelcells

#pragma once

#include "apps/parking/records/onlinerecord.h"

#include <QByteArrayView>
#include <QHostAddress>
#include <QStringList>

#include <optional>

// The datagrams the large-number display takes: one whole 192-byte record from one of the
// recorders the client knows (given as host addresses or names already resolved to addresses).
std::optional<OnLineRecord> acceptDatagram(QByteArrayView datagram, const QHostAddress& sender,
                                           const QStringList& recorders);

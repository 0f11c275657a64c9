#pragma once

#include "platform/diduda/brickconfig.h"

#include <QString>

struct TEngineSourceKey;

namespace sourceconfig {

// The source brick configuration for a channel element's source; false with a clear error when
// it names none that can be opened (an unknown kind, a file that does not exist, no address).
bool FromKey(const TEngineSourceKey& key, TBrickConfig& config, QString& error);

} // namespace sourceconfig

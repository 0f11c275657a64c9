#pragma once

#include <QLoggingCategory>

// The engine's debug lines about failing device calls: "<file>:<line> in <function>; <call>
// returns 0x<code>".
Q_DECLARE_LOGGING_CATEGORY(lcDXEngine)

#define DX_LOG_FAILURE(function, call, result)                                                             \
    qCDebug(lcDXEngine, "%s:%d in %s; %s returns 0x%08x", __FILE__, __LINE__, function, call, unsigned(result))

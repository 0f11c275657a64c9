#pragma once

// The framework library is shared by every plug-in; its classes stay visible even where the
// including code is compiled with hidden visibility.
#define DIDUDA_EXPORT __attribute__((visibility("default")))

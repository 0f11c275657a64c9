#pragma once

// The records between the network readers and their TCP socket brick (TNSAddress, TNSRawData,
// TNSBase, TNSErrorCode) belong to the socket brick of the brick framework layer; the catalogue
// lists them from there and adds their byte forms (messages/catalogue/wire.h).
#include "diduda/nsrecords.h"

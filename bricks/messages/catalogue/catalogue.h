#pragma once

// The whole message catalogue: kinds, payload records and their byte forms.
#include "messages/catalogue/bytes.h"
#include "messages/catalogue/commandrecords.h"
#include "messages/catalogue/containerrecords.h"
#include "messages/catalogue/kinds.h"
#include "messages/catalogue/loginrecords.h"
#include "messages/catalogue/notifications.h"
#include "messages/catalogue/socketrecords.h"
#include "messages/catalogue/streamrecords.h"
#include "messages/catalogue/wire.h"

#pragma once

// The whole message catalogue: kinds, payload records and their byte forms.
#include "bricks/messages/catalogue/bytes.h"
#include "bricks/messages/catalogue/commandrecords.h"
#include "bricks/messages/catalogue/containerrecords.h"
#include "bricks/messages/catalogue/kinds.h"
#include "bricks/messages/catalogue/loginrecords.h"
#include "bricks/messages/catalogue/notifications.h"
#include "platform/diduda/socketrecords.h"
#include "bricks/messages/catalogue/streamrecords.h"
#include "bricks/messages/catalogue/wire.h"

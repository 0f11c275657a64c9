#pragma once

// The archive container library: every block of the format, read and written.
#include "bricks/messages/container/archiveheaderblock.h"
#include "bricks/messages/container/block.h"
#include "bricks/messages/container/datarecord.h"
#include "bricks/messages/container/format.h"
#include "bricks/messages/container/headerblock.h"
#include "bricks/messages/container/indexblock.h"
#include "bricks/messages/container/result.h"
#include "bricks/messages/container/streamreader.h"
#include "bricks/messages/container/syncscan.h"
#include "bricks/messages/container/writer.h"

#pragma once

// The archive container library: every block of the format, read and written.
#include "messages/container/archiveheaderblock.h"
#include "messages/container/block.h"
#include "messages/container/datarecord.h"
#include "messages/container/format.h"
#include "messages/container/headerblock.h"
#include "messages/container/indexblock.h"
#include "messages/container/result.h"
#include "messages/container/streamreader.h"
#include "messages/container/syncscan.h"
#include "messages/container/writer.h"

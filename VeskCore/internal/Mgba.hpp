#pragma once

// The one place that includes the emulator library. <mgba/flags.h> must come first: without it
// struct mCore is laid out without the optional members and every later entry is called through the
// wrong slot. Nothing here may be compiled with NDEBUG (some library structs change size).
#include <mgba/flags.h>

#include <mgba-util/vfs.h>
#include <mgba/core/blip_buf.h>
#include <mgba/core/cheats.h>
#include <mgba/core/config.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/core/timing.h>
#include <mgba/gba/core.h>
#include <mgba/internal/arm/arm.h>
#include <mgba/internal/defines.h>
#include <mgba/internal/gba/cheats.h>
#include <mgba/internal/gba/gba.h>
#include <mgba/internal/gba/savedata.h>

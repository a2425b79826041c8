#pragma once

// A test ends the tests' build of the app at a step of a trade, as a power cut or a crash would, by naming
// the step in the environment variable TELLURIM_KILL_AT_JOURNALED_STEP: the app raises SIGKILL once the
// trade journal of a character under `charactersFolder` holds that step in place (its record and the head
// that publishes it), before the app acts on it. A step is named as the journal stores its event
// ("committed", "delivered"), followed by the action for the events of a ledger action ("actionPrepared
// accept"). Each step the journal writes meanwhile is told on the standard error as "Journaling: <step>", so
// that a test that waited for a step in vain can tell which came. Without the variable nothing changes.

#include <filesystem>

namespace quorhost::worldtestbuild {

inline constexpr const char* killAtJournaledStepVariable = "TELLURIM_KILL_AT_JOURNALED_STEP";

void armJournaledStepKill(const std::filesystem::path& charactersFolder);

} // namespace quorhost::worldtestbuild

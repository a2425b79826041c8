#pragma once

// A test ends the tests' build of the app at a step of a nuzlocke run, as a power cut or a crash would, by
// naming the step's number in the environment variable TELLURIM_KILL_AT_NUZLOCKE_STEP: the app raises
// SIGKILL once the n-th file the nuzlocke rules write under `charactersFolder` in this process (the run's
// journal, its recovery record or its rules session, each replaced whole, and the first-save upload a new
// campaign's first save is journaled in before it is sent) is in place, before the app acts on it. Each such
// write is told on the standard error as "Nuzlocke step: <n> <journal|recovery|session|upload>", and a run
// under step 0, killed at none, tells the steps a test may kill at. Without the variable nothing changes.

#include <filesystem>

namespace quorhost::worldtestbuild {

inline constexpr const char* killAtNuzlockeStepVariable = "TELLURIM_KILL_AT_NUZLOCKE_STEP";
// What each step is told with on the standard error.
inline constexpr const char* nuzlockeStepTold = "Nuzlocke step: ";

void armNuzlockeStepKill(const std::filesystem::path& charactersFolder);

} // namespace quorhost::worldtestbuild

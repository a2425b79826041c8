#pragma once

// A test ends the tests' build of the app at a step of a trade, an ordinary save's upload, a ferry journey or
// an exchange's delivery, as a power cut or a crash would, by naming the step in the environment variable
// TELLURIM_KILL_AT_JOURNALED_STEP: the app raises SIGKILL once the journal of that step, under
// `applicationSupport`, holds it in place, before the app acts on it. A trade step is named as a character's
// trade journal stores its event ("committed", "delivered"), followed by the action for the events of a
// ledger action ("actionPrepared accept"); an upload's step is "upload " and the event its journal stores
// ("upload prepared": journaled, not yet sent); the record and the head that publishes it are in place. A
// ferry step is "ferry " and the action of the last request the ferry journal holds ("ferry begin", "ferry
// stage", "ferry arrive"), followed by " answered" once its reply is recorded; "ferry quote" while the
// journal keeps only the accepted quote, "ferry adopted" for a journey taken over from the service, "ferry
// retired" once the journey is over; its file is in place. "social sealed" is the delivery of a social
// exchange's save, stored before it is first sent. "battery saved" is a save of the game stored as its
// battery file, "current.battery" replaced and its folder flushed, the one it replaced kept as
// "previous.battery": before the hub hears of it, so before an upload of it is journaled. "accept pressed" is
// the record of a press of ACCEPT TRADE, kept before anything of the accept is journaled; "exchange accept
// pressed" the record of a press of an exchange's ACCEPT, kept before its request is sent. "trade outcome" is
// no write but the moment the trade menu is given how the trade ended, after its journal's last step
// ("collected") and before any frame draws it or the app takes it as told (TradeOutcomeKill). Each step a
// journal writes meanwhile is told on the standard error as "Journaling: <step>", so that a test that waited
// for a step in vain can tell which came. Named in TELLURIM_STALL_AT_JOURNALED_STEP instead, the step stops
// the app there (SIGSTOP), as an app that hangs would: its connections stay open, and it goes on once sent
// SIGCONT. Without either variable nothing changes.

#include <filesystem>

namespace quorhost::worldtestbuild {

inline constexpr const char* killAtJournaledStepVariable = "TELLURIM_KILL_AT_JOURNALED_STEP";
inline constexpr const char* stallAtJournaledStepVariable = "TELLURIM_STALL_AT_JOURNALED_STEP";

void armJournaledStepKill(const std::filesystem::path& applicationSupport);

} // namespace quorhost::worldtestbuild

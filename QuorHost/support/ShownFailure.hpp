#pragma once

#include <QLoggingCategory>

#include <exception>
#include <string>
#include <string_view>

namespace quorhost {

Q_DECLARE_LOGGING_CATEGORY(lobbyLog)
Q_DECLARE_LOGGING_CATEGORY(tradeLog)
Q_DECLARE_LOGGING_CATEGORY(battleLog)
Q_DECLARE_LOGGING_CATEGORY(saveLog)

// The failure's own words: what a std::exception says, else that its kind is unknown; the failure it carries
// nested, if any, follows in brackets.
std::string failureCause(std::exception_ptr failure);

// A failure shown to the player as `shown` leaves its cause in the log under `category`: as a warning where
// those words are `general` and name no cause, else as information.
void logShownFailure(const QLoggingCategory& category, std::string_view shown, std::exception_ptr failure,
    bool general = true);

} // namespace quorhost

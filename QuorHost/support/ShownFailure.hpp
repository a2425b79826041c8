#pragma once

#include <QLoggingCategory>

#include <exception>
#include <string>
#include <string_view>

namespace quorhost {

Q_DECLARE_LOGGING_CATEGORY(lobbyLog)
Q_DECLARE_LOGGING_CATEGORY(tradeLog)

// The failure's own words: what a std::exception says, else that its kind is unknown.
std::string failureCause(std::exception_ptr failure);

// A player shown `shown`, words that name no cause, leaves the cause in the log under `category`.
void logShownFailure(const QLoggingCategory& category, std::string_view shown, std::exception_ptr failure);

} // namespace quorhost

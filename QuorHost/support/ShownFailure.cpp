#include "QuorHost/support/ShownFailure.hpp"

#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

namespace quorhost {

Q_LOGGING_CATEGORY(lobbyLog, "tellurim.lobby")
Q_LOGGING_CATEGORY(tradeLog, "tellurim.trade")
Q_LOGGING_CATEGORY(battleLog, "tellurim.battle")
Q_LOGGING_CATEGORY(saveLog, "tellurim.save")

namespace {

// What `failure` itself says, without the failure it may carry nested.
std::string ownCause(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const prylnetwork::ServiceProfileError& error) {
        // Its words name the kind alone; the status or refusal code is what tells one failure from another.
        std::string cause = error.what();
        if (error.status() != 0)
            cause += " (status " + std::to_string(error.status()) + ")";
        if (!error.code().empty())
            cause += " (code " + error.code() + ")";
        return cause;
    } catch (const pryltrade::ServiceLedgerTradeError& error) {
        // The ledger's refusal reason tells one refusal from another.
        return error.reason().empty() ? std::string(error.what())
                                      : std::string(error.what()) + " " + error.reason();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "a failure of an unknown kind";
    }
}

} // namespace

std::string failureCause(std::exception_ptr failure)
{
    if (!failure)
        return "no failure was given";
    std::string cause = ownCause(failure);
    // A failure in the player's general words carries the one it stands for nested.
    try {
        std::rethrow_exception(failure);
    } catch (const std::nested_exception& nested) {
        if (nested.nested_ptr())
            cause += " (" + failureCause(nested.nested_ptr()) + ")";
    } catch (...) {
    }
    return cause;
}

void logShownFailure(
    const QLoggingCategory& category, std::string_view shown, std::exception_ptr failure, bool general)
{
    const QString line = QStringLiteral("Shown %1 for: %2")
                             .arg(QString::fromUtf8(shown.data(), qsizetype(shown.size())),
                                 QString::fromStdString(failureCause(failure)));
    if (general)
        qCWarning(category).noquote() << line;
    else
        qCInfo(category).noquote() << line;
}

} // namespace quorhost

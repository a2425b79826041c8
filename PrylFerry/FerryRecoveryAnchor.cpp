/*
 * Ties a context reply and a status reply to one transfer, then tests later statuses and requests
 * against them. The constructor checks the context first, because the accessors and validateStatus
 * read its result without checking again. Mismatches are scopeChanged; a request that the
 * journey's state or the request's action rules out is conflict.
 */
#include "PrylFerry/FerryRecoveryAnchor.hpp"

#include "PrylFerry/FerryError.hpp"

#include <limits>

namespace prylferry {

namespace {

void requireInScope(bool condition)
{
    require(condition, FerryError::Case::scopeChanged);
}

bool isText(const FerryValue* value, const std::string& expected)
{
    // Accepts a null pointer, so callers can pass a member lookup directly; a value that is not a
    // string is simply no match.
    return value && value->string() && *value->string() == expected;
}

} // namespace

FerryRecoveryAnchor::FerryRecoveryAnchor(
    FerryResponse context, FerryResponse status, const FerryJournalScope& scope)
    : m_context(std::move(context))
    , m_status(std::move(status))
{
    const FerryRequest& asked = m_context.request();
    requireInScope(asked.action() == FerryAction::context && asked.account() == scope.account
        && asked.profile() == scope.profile);
    const FerryValue& result = m_context.result();
    // These type checks are what lets transfer, beginOperation and intent dereference without a
    // test, so they must stay ahead of validateStatus.
    requireInScope(result.member("transfer")->string() && result.member("begin_operation")->string()
        && result.member("intent")->object());
    validateStatus(m_status);
}

const std::string& FerryRecoveryAnchor::transfer() const
{
    return *m_context.result().member("transfer")->string();
}

const std::string& FerryRecoveryAnchor::beginOperation() const
{
    return *m_context.result().member("begin_operation")->string();
}

const FerryValue& FerryRecoveryAnchor::intent() const
{
    return *m_context.result().member("intent");
}

// Compares the given status with the stored context, not with the stored status. The request must
// have selected this transfer and the result must name it; what else must match depends on the
// state and kind.
void FerryRecoveryAnchor::validateStatus(const FerryResponse& status) const
{
    const FerryRequest& asked = status.request();
    requireInScope(asked.action() == FerryAction::status && asked.account() == m_context.request().account()
        && asked.profile() == m_context.request().profile());
    const FerryValue* selector = asked.member("selector");
    requireInScope(selector && isText(selector->member("transfer"), transfer()));
    const FerryValue& result = status.result();
    requireInScope(isText(result.member("transfer"), transfer()));
    if (status.state() == "arrived") {
        requireInScope(samePresence(result.member("region"), intent().member("destination")));
        const FerryValue* revision = intent().member("region_revision");
        const auto intended = revision ? revision->integer() : std::nullopt;
        // Excluding the largest integer keeps the addition below from overflowing.
        requireInScope(intended && *intended < std::numeric_limits<std::int64_t>::max());
        const FerryValue* arrived = result.member("region_revision");
        // Arrival must raise the intended revision by exactly one: an intent at 7 needs an arrived
        // status at 8. A value that is not an integer gives an empty optional, which equals no
        // number.
        requireInScope(arrived && arrived->integer() == *intended + 1);
        return;
    }
    // Reached only when the state is not "arrived". A cancel is tied to the begin by its target
    // operation, and its region fields are not compared.
    if (isText(result.member("kind"), "cancel")) {
        requireInScope(isText(result.member("target_operation"), beginOperation()));
        return;
    }
    for (const char* key : { "source_region", "destination", "region_revision" })
        requireInScope(samePresence(result.member(key), intent().member(key)));
}

void FerryRecoveryAnchor::validateMutation(const FerryRequest& request) const
{
    // Comes before the action is looked at, so once the stored status is terminal even a matching
    // cancel is a conflict.
    require(!m_status.terminal(), FerryError::Case::conflict);
    switch (request.action()) {
    case FerryAction::cancel:
        requireInScope(isText(request.member("target_operation"), beginOperation())
            && samePresence(request.member("intent_digest"), m_context.result().member("intent_digest")));
        return;
    case FerryAction::stage:
    case FerryAction::arrive:
        requireInScope(request.transfer() == transfer());
        return;
    // A begin, like any other action not listed above, cannot continue a journey already under
    // way.
    default:
        throw FerryError(FerryError::Case::conflict);
    }
}

std::ostream& operator<<(std::ostream& stream, const FerryRecoveryAnchor&)
{
    // Prints a fixed text, so logging an anchor reveals none of its identifiers or intent.
    return stream << "FerryRecoveryAnchor(<redacted>)";
}

} // namespace prylferry

/*
 * Works out two properties of a ledger action from the alternative its variant holds: whether it
 * needs the save session, and which save scope it concerns. Both visit the variant with a set of
 * lambdas, one picked by type.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"

namespace pryltrade {
namespace {

// Joins the lambdas' call operators into one overload set. An exact parameter type wins over a
// generic `auto` one, which makes the latter a fallback.
template <typename... Visitors> struct ActionVisitor : Visitors... {
    using Visitors::operator()...;
};
// Deduces the lambda types from the braced list, as they have no names to write out.
template <typename... Visitors> ActionVisitor(Visitors...) -> ActionVisitor<Visitors...>;

using Action = ServiceLedgerTradeAction;

} // namespace

bool ServiceLedgerTradeAction::requiresSession() const
{
    // The generic lambda answers false for everything not named, including Operation, whatever the
    // kind of the mutation it asks about. A new alternative would get false too.
    return std::visit(ActionVisitor {
                          [](const Action::Prepare&) { return true; },
                          [](const Action::Ready&) { return true; },
                          [](const Action::Quote&) { return true; },
                          [](const Action::Mutate& mutate) {
                              const ServiceLedgerTradeKind kind = mutate.mutation.kind();
                              return kind != ServiceLedgerTradeKind::cancel
                                  && kind != ServiceLedgerTradeKind::abort;
                          },
                          [](const auto&) { return false; },
                      },
        value);
}

std::optional<ServiceSaveScope> ServiceLedgerTradeAction::scope() const
{
    // Each lambda spells out its return type because std::visit needs the same one from all. With
    // no fallback here, a new alternative does not compile until it is given a scope.
    return std::visit(
        ActionVisitor {
            [](const Action::Prepare& prepare) -> std::optional<ServiceSaveScope> {
                return prepare.baseline.scope;
            },
            [](const Action::InspectPreparation& inspect) -> std::optional<ServiceSaveScope> {
                return inspect.scope;
            },
            [](const Action::Ready& ready) -> std::optional<ServiceSaveScope> { return ready.receipt.scope; },
            [](const Action::CancelPreparation& cancel) -> std::optional<ServiceSaveScope> {
                return cancel.scope;
            },
            [](const Action::Quote& quote) -> std::optional<ServiceSaveScope> {
                return quote.baseline.scope;
            },
            [](const Action::Mutate& mutate) -> std::optional<ServiceSaveScope> {
                return mutate.mutation.scope();
            },
            [](const Action::Operation& operation) -> std::optional<ServiceSaveScope> {
                return operation.mutation.scope();
            },
            [](const Action::Recover& recover) -> std::optional<ServiceSaveScope> { return recover.scope; },
            [](const Action::BeginRecovery& begin) -> std::optional<ServiceSaveScope> {
                return begin.debt.baseline.scope;
            },
            [](const Action::Work&) -> std::optional<ServiceSaveScope> { return std::nullopt; },
            [](const Action::Preparation&) -> std::optional<ServiceSaveScope> { return std::nullopt; },
        },
        value);
}

} // namespace pryltrade

/*
 * Feeds arbitrary bytes to the strict JSON reader and then to the reply decoder, aborting when an
 * accepted result breaks its promise. The first byte picks the action that the reply is supposed
 * to answer, and the remaining bytes serve as the body for both steps. The listed error types are
 * ordinary refusals; any other exception escapes and is reported as a crash.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeAction.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"
#include "PrylTrade/tests/LedgerFixtures.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

namespace lf = pryltrade::ledgerfixtures;
using Action = pryltrade::ServiceLedgerTradeAction;
using Mutation = pryltrade::ServiceLedgerTradeMutation;

// One action of each reply state; the input's first byte picks it.
const std::vector<Action>& actions()
{
    // The list is built on the first call and then reused. Its order gives stored inputs their
    // meaning: with eight entries, a first byte of 10 picks index 2, the quote, so moving or
    // inserting an entry changes what existing inputs exercise.
    static const std::vector<Action> all = [] {
        const Mutation reserve = Mutation::Reserve { lf::quote(), lf::operationID('1'), std::nullopt };
        return std::vector<Action> { Action { Action::Work {} }, Action { Action::Preparation {} },
            Action { Action::Quote { lf::checkpoint("a", 6, 'a'), "player-b", 2, 4, std::nullopt } },
            Action { Action::Mutate { reserve } },
            Action { Action::Operation { Mutation::abort(reserve, lf::operationID('2')) } },
            Action { Action::Mutate {
                Mutation::Collect { lf::debt(), lf::deliveryReceipt(), lf::operationID('5') } } },
            Action { Action::Recover { lf::checkpoint("a", 6, 'a').scope, lf::debt().tradeID } },
            Action {
                Action::InspectPreparation { lf::checkpoint("a", 6, 'a').scope, std::string(32, '7') } } };
    }();
    return all;
}

} // namespace

// The strict reader either refuses a document or reads one whose canonical bytes read back to the same
// tree; a reply decoder either refuses or answers with the revision it was given.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte is read below, so an empty input has to leave here.
    if (size == 0)
        return 0;
    const std::span body(data + 1, size - 1);
    try {
        const nlohmann::json tree = pryltrade::ServiceLedgerTradeJSON::object(body, 180224);
        const auto canonical = pryltrade::ServiceLedgerTradeCodec::json(tree);
        // Trees are compared instead of bytes because an accepted document may be spaced
        // differently from its canonical form.
        if (pryltrade::ServiceLedgerTradeJSON::object(canonical, 180224) != tree)
            std::abort();
    } catch (const pryltrade::ServiceLedgerTradeError&) {
    }
    // This step runs even when the reader refused the body, so the decoder meets malformed
    // documents too.
    const Action& action = actions()[data[0] % actions().size()];
    try {
        const auto reply = pryltrade::ServiceLedgerTradeCodec::decode(body, action, "player-a", 7);
        if (reply.credentialRevision != 7 || reply.playerID != "player-a")
            std::abort();
    } catch (const pryltrade::ServiceLedgerTradeError&) {
    } catch (const pryltrade::ServiceSaveError&) {
    }
    return 0;
}

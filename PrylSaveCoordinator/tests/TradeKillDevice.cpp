/*
 * Plays one device that recovers a trade and then delivers it over a real journal, battery file
 * and ledger client, while named moments are reported to a step counter that can kill the process.
 * Steps come from the journal's stage callback, from the replacement of the battery file and from
 * both sides of a ledger mutation. The coordinators reach these effects through ports whose
 * lambdas capture the device, so it must stay in place while a coordinator or the journal can
 * still call them. The selection and the presence are shared by both coordinators and have to
 * change together.
 */
#include "PrylSaveCoordinator/tests/TradeKillDevice.hpp"

#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylSaveCoordinator/tests/TradeDeliveryFixture.hpp"

#include <QString>
#include <QUuid>

#include <csignal>
#include <fstream>
#include <iterator>

namespace prylsavecoordinator::killdevice {

namespace {

using pryltrade::ServiceLedgerTradeAction;
using pryltradestorage::JournalWriteStage;

// The journal's writes between a file's write and its rename; a torn file is the journal's own kill test's.
std::string stageName(JournalWriteStage stage)
{
    // An empty name means that the stage is no step: the journal callback drops it, so it neither
    // counts nor appears among the steps reached.
    switch (stage) {
    case JournalWriteStage::partialWrite:
        return "record half written";
    case JournalWriteStage::beforeRename:
        return "record before rename";
    case JournalWriteStage::headPartialWrite:
        return "head half written";
    case JournalWriteStage::headFileSynced:
        return "head before rename";
    default:
        return {};
    }
}

prylcore::Uuid cartridgeOf(const QUuid& token)
{
    // toRfc4122 yields sixteen bytes in network order, and the copy writes them all, so the target
    // must have room for sixteen.
    const QByteArray bytes = token.toRfc4122();
    prylcore::Uuid uuid {};
    std::copy(bytes.begin(), bytes.end(), uuid.begin());
    return uuid;
}

} // namespace

void KillSteps::reach(std::string name)
{
    // Unarmed steps leave no trace: they are not listed and do not advance the count.
    if (!armed)
        return;
    // Compared before the name is moved into the list. Without a chosen name, each armed step
    // counts.
    const bool counted = !m_name || name == *m_name;
    m_reached.push_back(std::move(name));
    // With a kill of 2 and the name "battery save before rename", the first such step raises the
    // count to 1 and passes, journal steps in between leave it at 1, and the second battery step
    // raises SIGKILL. A kill of 0 never matches, because the count is at least 1 when compared.
    if (counted && ++m_counted == m_kill)
        std::raise(SIGKILL);
}

// The steps are held by reference and must outlive the device.
TradeDevice::TradeDevice(const nlohmann::json& trader, KillSteps& steps)
    : m_steps(steps)
    , m_trader(killchild::childTrader(trader))
    , m_battery(trader.at("battery").get<std::string>())
    , m_journalRoot(trader.at("journal"))
    , m_aside(trader.at("aside"))
{
    m_journal
        = std::make_shared<pryltradestorage::TradeJournal>(m_journalRoot, [this](JournalWriteStage stage) {
              if (const auto name = stageName(stage); !name.empty())
                  m_steps.reach("journal " + name);
          });
    // Every process loads the cartridge anew, under a token of its own.
    auto& selection = m_trader.selection;
    // The child's selection arrives with the parent's token; replacing it makes this process look
    // like a new load of the same cartridge, with ROM and generation unchanged.
    selection.token = QUuid::createUuid();
    const auto& account = m_trader.account;
    // Built from the same selection and account that the other ports answer with, so that ROM,
    // generation, player and credential revision agree between them.
    m_presence = { selection.romSHA1, selection.generation, 1,
        { 3, selection.romSHA1, account.playerID, account.credentialRevision } };
}

std::string TradeDevice::finish(bool armRecovery, bool armDelivery)
{
    try {
        // Steps are armed just around the running tasks. With (false, true) the recovery's journal
        // writes go uncounted and the first delivery step is number 1; with (true, true) the count
        // runs on from the recovery into the delivery, as nothing resets it.
        TradeRecoveryCoordinator recovery(
            m_journal, TradeJournalLeftovers(m_journalRoot, m_aside), recoveryPorts());
        m_steps.armed = armRecovery;
        const auto recovered = testsupport::runTask(
            recovery.recover(m_trader.selection, m_trader.account), std::chrono::seconds(60));
        m_steps.armed = false;
        if (!recovered)
            return "clear";
        TradeDeliveryCoordinator delivery(m_journal, deliveryPorts());
        m_steps.armed = armDelivery;
        testsupport::runTask(delivery.complete(*recovered), std::chrono::seconds(60));
        m_steps.armed = false;
        return "collected";
    } catch (const std::exception& error) {
        // An error leaves the task with the steps still armed, so they are disarmed here before
        // its text is returned.
        m_steps.armed = false;
        return error.what();
    }
}

QCoro::Task<pryltrade::ServiceLedgerTradeReply> TradeDevice::send(
    ServiceLedgerTradeAction action, std::optional<std::string> sessionID)
{
    const auto* mutate = std::get_if<ServiceLedgerTradeAction::Mutate>(&action.value);
    // The kind is copied out as a string because the action is moved into the client call below.
    // After that move `mutate` serves just as a flag that this was a mutation; what it points to
    // must not be read again.
    const std::string kind = mutate ? std::string(pryltrade::rawValue(mutate->mutation.kind())) : "";
    if (mutate)
        m_steps.reach(kind + " journaled, not sent");
    auto reply = co_await sendLedgerTradeAction(m_trader.client, std::move(action), std::move(sessionID));
    // Reached before the reply is handed back, so a kill here leaves the ledger with a mutation
    // whose answer the coordinator has not seen. If the call throws, this step is not reached.
    if (mutate)
        m_steps.reach(kind + " answered, answer not journaled");
    co_return reply;
}

void TradeDevice::writeBattery(std::span<const std::uint8_t> image)
{
    // The step falls after the temporary file is closed and before it takes the battery's name, so
    // a kill there leaves the previous battery save in place.
    platform::replaceFile(m_battery, image, ".battery-", [this](platform::DurableStage stage, const auto&) {
        if (stage == platform::DurableStage::temporaryClosed)
            m_steps.reach("battery save before rename");
    });
}

TradeRecoveryPorts TradeDevice::recoveryPorts()
{
    TradeRecoveryPorts made;
    made.trade = [this](ServiceLedgerTradeAction action) { return send(std::move(action), std::nullopt); };
    made.identity = [this]() -> QCoro::Task<SaveReconciliationSelection> {
        co_return SaveReconciliationSelection(m_trader.selection);
    };
    // The ledger's image replaces the battery save and the cartridge is loaded again.
    made.restore = [this](TradeRecoverySelection recovery, prylruntime::AuthoritativeBatteryReplacement,
                       std::shared_ptr<prylruntime::AuthoritativeRestorePermit>)
        -> QCoro::Task<TradeRecoveryRestoration> {
        // The battery is written before the generation rises, so an error in the write leaves
        // selection and presence as they were.
        writeBattery(recovery.image);
        auto& selection = m_trader.selection;
        // One increment feeds both places: from generation 4, selection and presence both become
        // 5, and the restoration returned below carries 5 as well.
        m_presence.emulationGeneration = ++selection.generation;
        co_return TradeRecoveryRestoration { { recovery.binding.selected(),
                                                 prylruntime::AuthoritativeRecoveryGate::tradeRecovery(
                                                     recovery.binding),
                                                 selection.generation, recovery.receipt.digest },
            selection, m_presence };
    };
    made.currentPresence = [this] { return std::optional(m_presence); };
    made.resetTransports = [this] { m_trader.client->resetConnection(); };
    made.newOperationID
        = [] { return QString::fromStdString(platform::randomUuid()).remove('-').toLower().toStdString(); };
    // The running game is never held: every recovered trade restores its save.
    made.preserveLive
        = [](TradeRecoverySelection,
              SaveReconciliationAccount) -> QCoro::Task<std::shared_ptr<const HeldLiveTradeBaseline>> {
        co_return std::shared_ptr<const HeldLiveTradeBaseline>();
    };
    made.currentAccount = [this] { return std::optional(m_trader.account); };
    return made;
}

TradeDeliveryPorts TradeDevice::deliveryPorts()
{
    TradeDeliveryPorts made;
    // Gameplay: the plan is sealed, the game saves the planned party and its battery save is written.
    made.deliver = [this](RecoveredTradeSession session,
                       TradeDeliveryPlanSeal seal) -> QCoro::Task<ControlledSaveCompletion> {
        const auto plan = deliveryfixtures::deliveryPlan(session, cartridgeOf(m_trader.selection.token));
        // The seal is awaited before the battery is touched, so a kill at the battery step finds
        // the sealing already finished. Writing first could leave a battery that holds the trade's
        // result with no sealed plan to explain it.
        co_await seal(plan);
        auto completion = deliveryfixtures::plannedCompletion(plan, session.recovery.image);
        writeBattery(completion.proof.image.bytes);
        co_return completion;
    };
    made.trade = [this](ServiceLedgerTradeAction action, std::optional<std::string> sessionID) {
        return send(std::move(action), std::move(sessionID));
    };
    made.identity = [this]() -> QCoro::Task<SaveReconciliationSelection> {
        co_return SaveReconciliationSelection(m_trader.selection);
    };
    made.account = [this] { return std::optional(m_trader.account); };
    made.currentPresence = [this] { return std::optional(m_presence); };
    // No emulator runs in this process, so there is no gameplay to retire.
    made.retireGameplay = [] {};
    made.resetTransports = [this] { m_trader.client->resetConnection(); };
    made.newOperationID
        = [] { return QString::fromStdString(platform::randomUuid()).remove('-').toLower().toStdString(); };
    return made;
}

// Both replacements report success with 0 and do nothing. The exchange hands back the calls that
// were in force, which the destructor reinstates, so nested instances must end in reverse order of
// their creation.
FlushesSkipped::FlushesSkipped()
    : m_kept(platform::exchangeFlushCalls({ [](int) { return 0; }, [](int) { return 0; } }))
{
}

FlushesSkipped::~FlushesSkipped()
{
    platform::exchangeFlushCalls(m_kept);
}

std::vector<std::int64_t> batterySpecies(const std::filesystem::path& battery)
{
    std::ifstream file(battery, std::ios::binary);
    const std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char>(file), {} };
    const auto image = fixtures::fireRed().validate(bytes);
    const prylruntime::FireRedSavedParty party(image, image.lineage);
    std::vector<std::int64_t> species;
    // Party records lie back to back at 100 bytes each: slot 2 covers bytes 200 to 299. The loop
    // stops at the party's own count, so unused slots are not decoded.
    for (std::size_t slot = 0; slot < party.countByte(); ++slot)
        species.push_back(
            pryltrade::PartyMon(std::span(party.bytes()).subspan(100 * slot, 100), image.romSHA1).species());
    return species;
}

} // namespace prylsavecoordinator::killdevice

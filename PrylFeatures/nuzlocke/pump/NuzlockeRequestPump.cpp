/*
 * Runs nuzlocke commands one at a time on the event loop of the thread that built the pump.
 * `begin` has the mailbox admit a command, attaches a stop source and queues the work. Requests
 * made by the coordinator go into the mailbox, where the driver sees them by polling and answers
 * with `respond`. The mailbox holds the job state and its lock, so the remaining calls just
 * forward to it.
 */
#include "PrylFeatures/nuzlocke/pump/NuzlockeRequestPump.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpDispatch.hpp"

#include <QMetaObject>

namespace prylfeatures {
namespace {

std::shared_ptr<NuzlockeRecoveryStore> storeFor(
    const std::filesystem::path& directory, const std::string& profile, std::int64_t generation)
{
    // Runs while `m_recovery` is initialised, so a refused pair, such as generation 0, throws
    // before the store, mailbox or coordinator exists.
    if (generation < 1 || !NuzlockeBinding::identifier(profile))
        throw NuzlockePumpFailure(NuzlockePumpFailure::Case::staleOwner);
    return std::make_shared<NuzlockeRecoveryStore>(directory, profile);
}

} // namespace

// Members are initialised in declaration order: the mailbox must precede the coordinator, whose
// callback shares ownership of it, and `profile` may be moved from only once the earlier members
// have copied it.
NuzlockeRequestPump::NuzlockeRequestPump(
    const std::filesystem::path& directory, std::string profile, std::int64_t generation)
    : m_driver(std::make_shared<DriverOwner>())
    , m_recovery(storeFor(directory, profile, generation))
    , m_mailbox(std::make_shared<Mailbox>(profile, generation))
    , m_coordinator(std::make_shared<NuzlockeSessionCoordinator>(directory, profile,
          [mailbox = m_mailbox](
              std::vector<std::uint8_t> body) { return mailbox->request(std::move(body)); }))
    , m_profile(std::move(profile))
    , m_generation(generation)
    , m_home(std::make_unique<QObject>())
{
}

NuzlockeRequestPump::~NuzlockeRequestPump()
{
    // A started job shares ownership of the parts and can outlive the pump, so it has to be told
    // to stop. A queued call not yet delivered is dropped when `m_home` is destroyed.
    retire();
}

void NuzlockeRequestPump::begin(const Command& command, std::string_view profile, std::int64_t generation)
{
    // Comes before the mailbox is touched, so a malformed command leaves the current job alone.
    command.validate();
    if (!m_mailbox->start(command, profile, generation))
        return;
    // The work is attached before it can run, so a command cancelled or retired meanwhile never runs on.
    Mailbox::Task task;
    // True when a cancel or retire slipped in after `start`. Copies of a stop source share one
    // state, so stopping this one also reaches the mailbox's copy and the token below.
    if (m_mailbox->installTask(task, command.id))
        task.request_stop();
    NuzlockePumpJob job { command, m_driver, m_coordinator, m_recovery, m_mailbox };
    // Queued even when the caller is already on the home thread, so `begin` returns before the
    // work starts. The job carries its own copy of the command, as the caller's reference may be
    // gone by then.
    QMetaObject::invokeMethod(
        m_home.get(),
        [job = std::move(job), stop = task.get_token()]() mutable {
            runNuzlockePumpJob(std::move(job), stop);
        },
        Qt::QueuedConnection);
}

NuzlockeRequestPump::Poll NuzlockeRequestPump::poll(std::string_view profile, std::int64_t generation) const
{
    return m_mailbox->poll(profile, generation);
}

void NuzlockeRequestPump::respond(std::string_view profile, std::int64_t generation,
    const std::string& command, const std::string& request, std::optional<std::vector<std::uint8_t>> response,
    std::optional<NuzlockePumpFailure::Case> failure)
{
    m_mailbox->respond(profile, generation, command, request, std::move(response), failure);
}

void NuzlockeRequestPump::cancel(
    std::string_view profile, std::int64_t generation, const std::string& command)
{
    m_mailbox->cancel(profile, generation, command);
}

void NuzlockeRequestPump::retire()
{
    m_mailbox->retire();
}

} // namespace prylfeatures

/*
 * Runs the service's save and ledger clients one blocking request at a time, turning each
 * asynchronous completion into a returned value or a std::runtime_error that names the step. The
 * constructor's order matters: the joined account feeds both clients, the downloaded save feeds
 * the session, and the session leaves behind the receipt and id that later requests draw on. A
 * reservation chains a quote into a mutation, and an acceptance chains the service's offered work
 * into one.
 */
#include "QuorHost/tests/twoapps/LedgerDevice.hpp"

#include "QuorHost/tests/twoapps/ServiceAnswer.hpp"

#include "Platform/Keychain.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "tests/support/RunTask.hpp"

#include <QUuid>

#include <stdexcept>
#include <utility>

namespace quorhost::twoapps {

namespace {

// The state of `reply` when it is the one `step` asked for.
template <typename State, typename Reply> State answered(Reply reply, const char* step)
{
    // The reply is taken by value, so the wanted alternative can be moved out of it; another
    // alternative gives null here and falls through to the throw.
    if (auto* state = std::get_if<State>(&reply.state))
        return std::move(*state);
    throw std::runtime_error(std::string("The service answered ") + step + " with another reply.");
}

// A refusal or a timeout throws inside serviceAnswer, a reply of the wrong kind in answered; both
// carry `step` in their message.
template <typename State>
State saveAnswer(
    prylservices::ServiceSaveClient& saves, pryltrade::ServiceSaveAction action, const char* step)
{
    return answered<State>(
        serviceAnswer<pryltrade::ServiceSaveReply, prylservices::ServiceSaveError>(
            step, [&](auto completion) { saves.start(std::move(action), std::move(completion)); }),
        step);
}

// A fresh id for a change asked of the ledger, spelled as the ledger reads one: 32 lowercase hex digits.
std::string newOperationID()
{
    // Id128 leaves out the braces and hyphens of the default format, which would make 38
    // characters of the 32 digits.
    return QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

} // namespace

LedgerDevice::LedgerDevice(
    ServiceAccounts& accounts, const std::string& login, const std::string& characterID)
{
    const auto join = accounts.join(login, characterID);
    // Each device gets an in-memory keychain of its own, so two devices in one test process share
    // no stored credential.
    m_account = prylservices::ServiceAccount::create(
        std::make_shared<prylservices::KeychainServiceCredentialStorage>(
            "tellurim-test-device", characterID, std::make_shared<platform::InMemoryKeychain>()));
    testsupport::runTask(m_account->restore());
    testsupport::runTask(m_account->apply(join.provisioning(accounts.server())));
    m_ledger = prylservices::trade::ServiceLedgerTradeClient::create(m_account, m_http, m_clock);
    m_ledger->setActive(true);

    // As an app opens it: the save the service holds, then a session on it.
    prylservices::ServiceSaveClient saves(m_account, m_http, m_clock);
    // This client lives only as long as the constructor; what outlasts it is the session's receipt
    // and id.
    saves.setActive(true);
    using Action = pryltrade::ServiceSaveAction;
    const auto held = saveAnswer<pryltrade::ServiceSaveReply::Snapshot>(
        saves, { Action::Download { join.profile.rom } }, "the download of the save");
    // The session begins on the receipt of the save just downloaded, so the download has to come
    // first.
    auto session = saveAnswer<pryltrade::ServiceSaveReply::Session>(
        saves, { Action::Begin { held.receipt } }, "the save session");
    // Kept from the session's reply, not from the download: this is the receipt that reserve()
    // quotes against.
    m_head = std::move(session.receipt);
    m_session = std::move(session.sessionID);
}

template <typename State>
State LedgerDevice::ask(pryltrade::ServiceLedgerTradeAction action, const char* step)
{
    // Stays empty for an action that needs no session. The action is questioned here because the
    // lambda below moves it away.
    std::optional<std::string> session;
    if (action.requiresSession())
        session = m_session;
    return answered<State>(
        serviceAnswer<pryltrade::ServiceLedgerTradeReply, pryltrade::ServiceLedgerTradeError>(step,
            [&](auto completion) { m_ledger->start(std::move(action), session, std::move(completion)); }),
        step);
}

pryltrade::ServiceLedgerTradeRequest LedgerDevice::reserve(
    const std::string& peerID, std::int64_t slot, std::int64_t peerSlot)
{
    using Action = pryltrade::ServiceLedgerTradeAction;
    // m_head is copied into the quote, not moved, so a later reservation can quote against it
    // again.
    auto quote = ask<pryltrade::ServiceLedgerTradeQuote>(
        { Action::Quote { m_head, peerID, slot, peerSlot, std::nullopt } }, "the quote");
    const pryltrade::ServiceLedgerTradeMutation reserve(
        pryltrade::ServiceLedgerTradeMutation::Reserve { std::move(quote), newOperationID(), std::nullopt });
    auto reserved
        = ask<pryltrade::ServiceLedgerTradeResult>({ Action::Mutate { reserve } }, "the reservation");
    // A mutation's result holds its request and its debt as optional parts: a reservation must
    // bring the first, an acceptance the second.
    if (!reserved.request)
        throw std::runtime_error("The ledger answered the reservation without its request.");
    return std::move(*reserved.request);
}

pryltrade::ServiceLedgerTradeDebt LedgerDevice::acceptOffered()
{
    using Action = pryltrade::ServiceLedgerTradeAction;
    const auto work
        = ask<pryltrade::ServiceLedgerTradeReply::Work>({ Action::Work {} }, "the question of its work");
    // Null both when the service has no work for the character and when its work is something
    // other than a trade request.
    const auto* offered
        = work.work ? std::get_if<pryltrade::ServiceLedgerTradeWork::Request>(&work.work->value) : nullptr;
    // Direction counts too: a request that is not incoming is no offer to this character, so it
    // ends in the same error as no request.
    if (!offered || offered->direction != pryltrade::ServiceLedgerTradeDirection::incoming)
        throw std::runtime_error("The ledger offers the character no trade request to accept.");
    const pryltrade::ServiceLedgerTradeMutation accept(
        pryltrade::ServiceLedgerTradeMutation::Accept { offered->request, newOperationID(), std::nullopt });
    auto accepted = ask<pryltrade::ServiceLedgerTradeResult>({ Action::Mutate { accept } }, "the acceptance");
    if (!accepted.debt)
        throw std::runtime_error("The ledger answered the acceptance without the trade it owes.");
    return std::move(*accepted.debt);
}

} // namespace quorhost::twoapps

/*
 * Holds the fixed texts that turn down an exchange request, as constant pointers to string
 * literals, so code that passes one on has nothing to copy or free.
 */
#pragma once

// The social exchange's refusals, as its refusal header gives them: the exchange screen shows a refusal as it
// stands, so each is a sentence of printable ASCII (the header holds nothing else) within 200 bytes.
namespace fakeservice::socialrefusals {

inline constexpr const char* badMember = "The server could not read this exchange request.";
// The longest text here, at 90 bytes.
inline constexpr const char* saveSessionClosed
    = "The save session this exchange began in has closed. Rejoin the world, then exchange again.";
inline constexpr const char* unknownAction = "The server does not know this exchange action.";
inline constexpr const char* peerUnavailable = "The other player cannot exchange now.";
inline constexpr const char* itemsUnavailable = "Items cannot be exchanged on this server.";
// "Pokemon" is written without its accent because an accented letter is not ASCII.
inline constexpr const char* pokemonUnavailable
    = "A Pokemon of this offer is no longer where it was chosen. Choose again.";
inline constexpr const char* emptyOffer = "Choose a Pokemon to give.";
inline constexpr const char* preparationUnavailable
    = "The meeting this exchange was prepared in has ended. Meet again to exchange.";
inline constexpr const char* unknownExchange = "The server holds no such exchange of yours.";
// One text covers both a withdrawn and an answered request, so the player is not told which it
// was.
inline constexpr const char* notAcceptable
    = "This request can no longer be accepted: it was withdrawn or already answered.";
inline constexpr const char* planChanged = "This request changed since it was shown. Check it again.";
// Concerns cancelling after acceptance, while `notAccepted` concerns an exchange still short of
// it.
inline constexpr const char* notCancellable
    = "This exchange was already accepted and can no longer be cancelled.";
inline constexpr const char* notAccepted = "This exchange has not been accepted yet.";
inline constexpr const char* badCandidate = "The save sent for this exchange could not be read.";
// Here the exchange is already accepted, so the player is sent to finish it rather than to choose
// again as with `pokemonUnavailable`.
inline constexpr const char* saveChanged
    = "Your save changed after this exchange was accepted. Check saved progress to finish it.";
inline constexpr const char* partyFull = "The party has no room for the Pokemon this exchange brings.";
inline constexpr const char* notDelivered = "This exchange has not reached your save yet.";
inline constexpr const char* receiptMismatch = "The receipt names another delivery of this exchange.";

} // namespace fakeservice::socialrefusals

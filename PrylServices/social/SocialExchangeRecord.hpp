#pragma once

#include "PrylServices/social/SocialJSON.hpp"

#include <optional>
#include <string>
#include <vector>

// What one exchange record of the service says to this player, as every reader of it reads it: what the
// exchange moves each way, and whether it still needs this player. Pure.
namespace prylservices::social {

// What moves on one side of the record's summary, as the exchange screen lists it: the Pokémon first
// ("BULBASAUR · Lv. 8"), then each item ("Potion × 3"); `own`: what this player gives, else what he
// receives. Empty when nothing moves that way; none when the record holds no summary of two participants.
std::optional<std::vector<std::string>> exchangeLines(const SocialJSON& record, bool own);

// The record's stage asks this player to deliver his share, or to settle the share he delivered.
bool awaitsDelivery(const SocialJSON& record);
// The record's stage says this player's share is settled: he collected what it gave him, or both did.
bool settledForThisPlayer(const SocialJSON& record);
// The record still needs this player: a request to answer or withdraw, or a share to deliver (any stage
// but an end). One he collected, or one that ended, needs nothing more of him, whatever the other player
// still has to do.
bool needsThisPlayer(const SocialJSON& record);

// The exchange of a listing of the service's exchanges to take up next: the first awaiting this player's
// delivery, since its save must land before the game plays on; else the first other one that needs him;
// none when nothing listed does.
std::optional<SocialJSON> nextExchange(const SocialJSON::Array& listed);

} // namespace prylservices::social

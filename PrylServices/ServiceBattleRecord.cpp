/*
 * Checks, prints and converts a battle record. fromJson only reads the six numbers, so a record
 * with impossible values exists until isValid is asked.
 */
#include "PrylServices/ServiceBattleRecord.hpp"

namespace prylservices {

bool ServiceBattleRecord::isValid() const
{
    if (rating < 100 || rating > 10000 || wins < 0 || losses < 0 || draws < 0)
        return false;
    // The builtins return true on overflow, so huge counts cannot wrap round to a sum that equals
    // rated.
    std::int64_t sum = 0;
    if (__builtin_add_overflow(wins, losses, &sum) || __builtin_add_overflow(sum, draws, &sum))
        return false;
    if (sum != rated)
        return false;
    // Without rated battles nothing can have changed: rated 0 with delta 5 is invalid.
    if (rated <= 0)
        return delta == 0;
    return delta >= -64 && delta <= 64;
}

std::string ServiceBattleRecord::record() const
{
    const std::string dash = "\u2013";
    auto text = std::to_string(wins) + dash + std::to_string(losses);
    // 3 wins and 2 losses print two numbers; one draw adds a third.
    if (draws >= 1)
        text += dash + std::to_string(draws);
    return text;
}

ServiceBattleRecord ServiceBattleRecord::fromJson(const nlohmann::json& json)
{
    using namespace wirejson;
    return ServiceBattleRecord { required(json, "rating", asInt64), required(json, "wins", asInt64),
        required(json, "losses", asInt64), required(json, "draws", asInt64), required(json, "rated", asInt64),
        required(json, "delta", asInt64) };
}

nlohmann::json ServiceBattleRecord::toJson() const
{
    return nlohmann::json { { "rating", rating }, { "wins", wins }, { "losses", losses }, { "draws", draws },
        { "rated", rated }, { "delta", delta } };
}

} // namespace prylservices

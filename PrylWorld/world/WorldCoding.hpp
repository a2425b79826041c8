#pragma once

#include "PrylWorld/world/RemotePlayer.hpp"

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

// The JSON form of the world's presence values: keys are the field names, written in field order.
namespace prylworld {

// A JSON value that is not a presence value; names the offending key.
class WorldDecodingError : public std::exception {
public:
    enum class Case { keyNotFound, typeMismatch, dataCorrupted };

    WorldDecodingError(Case errorCase, std::string key, std::string description);

    Case errorCase() const { return case_; }
    const std::string& key() const { return key_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const WorldDecodingError& other) const
    {
        return case_ == other.case_ && key_ == other.key_ && description_ == other.description_;
    }

private:
    Case case_;
    std::string key_;
    std::string description_;
    std::string message_;
};

// All four keys, always.
nlohmann::ordered_json encode(const FollowerAppearance& appearance);
// "species" is required; "form", "shiny" and "female" read 0, false and false when missing.
FollowerAppearance decodeFollowerAppearance(const nlohmann::ordered_json& json);

// "avatar" and "follower" are left out when absent.
nlohmann::ordered_json encode(const PrylPresence& presence);
// Every key but "avatar" and "follower" is required.
PrylPresence decodePrylPresence(const nlohmann::ordered_json& json);

} // namespace prylworld

#pragma once

#include <map>
#include <set>
#include <string>

namespace prylfeatures {

// How a speaker looks and what kind of person it is by sex and age: "male", "female", "male_young",
// "female_young", "male_old" or "female_old".
struct SpeakerKind {
    std::string graphics;
    std::string kind;

    bool operator==(const SpeakerKind&) const = default;
};

// Speakers whose name the dialogue writes before a colon, by that name.
const std::map<std::string, SpeakerKind, std::less<>>& namedSpeakers();
// The object graphics of the Kanto games, by graphics id.
const std::map<int, SpeakerKind>& spriteKinds();
// Graphics ids of objects that are not people: item balls, signs, boulders, the ship.
const std::set<int>& scenerySprites();

} // namespace prylfeatures

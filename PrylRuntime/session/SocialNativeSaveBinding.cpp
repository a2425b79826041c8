/*
 * Ties an exchange to one validated save and refuses any completed save or delivery request that
 * does not follow from it. The constructor validates the target first, so the later checks can
 * compare against a target known to match its digest. `validateDeliveryRequest` runs `validate` on
 * the proof before it looks at the request. Nothing is changed after construction.
 */
#include "PrylRuntime/session/SocialNativeSaveBinding.hpp"

#include "PrylRuntime/saves/SaveError.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonInteger.hpp"
#include "Platform/JsonReading.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylCore/Base64.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace prylruntime {

namespace {

constexpr std::size_t maximumProfileBytes = 64;
constexpr std::size_t exchangeHexLength = 32;
constexpr std::size_t nonceHexLength = 32;
constexpr std::size_t maximumRequestBytes = 180'224;
constexpr std::int64_t trainerSectionBytes = 14;
// Of the 14 bytes read, 0 to 8 and 10 to 13 are compared; byte 9 may differ.
constexpr std::ptrdiff_t nameAndGenderBytes = 9;
constexpr std::ptrdiff_t trainerIDBytes = 4;

void requireLineage(bool condition)
{
    if (!condition)
        throw SaveError(SaveError::Case::unexpectedLineage);
}

bool isProfileIdentifier(std::string_view text)
{
    return !text.empty() && text.size() <= maximumProfileBytes
        && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                   || c == '_';
           });
}

bool isStringEqualTo(const nlohmann::json& value, std::string_view expected)
{
    // The type test comes first because `get_ref` throws on a value that is not a string, which
    // would replace the lineage error.
    return value.is_string() && value.get_ref<const std::string&>() == expected;
}

// The trainer's name, gender and ID in logical section 0 of the selected slot.
bool sameTrainer(const ValidatedSaveImage& first, const ValidatedSaveImage& second)
{
    auto a = first.logicalPayload(0, 0, trainerSectionBytes);
    auto b = second.logicalPayload(0, 0, trainerSectionBytes);
    return std::equal(a.begin(), a.begin() + nameAndGenderBytes, b.begin())
        && std::equal(a.end() - trainerIDBytes, a.end(), b.end() - trainerIDBytes);
}

} // namespace

SocialNativeSaveBinding::SocialNativeSaveBinding(std::string profile, std::string exchange,
    std::string_view rom, std::uint64_t generation, std::span<const std::uint8_t> target,
    std::string_view digest)
    : m_profile(std::move(profile))
    , m_exchange(std::move(exchange))
    , m_generation(generation)
{
    // Reads the members, since the parameters `profile` and `exchange` have been moved from.
    requireLineage(isProfileIdentifier(m_profile));
    requireLineage(platform::isLowercaseHex(m_exchange, exchangeHexLength));
    requireLineage(platform::isLowercaseHex(digest, platform::sha256HexLength));
    requireLineage(m_generation != 0);
    const auto* saveProfile = GameSaveProfile::matching(rom);
    requireLineage(saveProfile != nullptr);
    m_target = saveProfile->validate(target);
    // `validate` yields the digest for the bytes passed in, so a caller's digest that belongs to
    // other bytes is refused here.
    requireLineage(m_target.digest == digest);
}

void SocialNativeSaveBinding::validate(const CompletedGameSave& completed) const
{
    const auto& image = completed.image;
    requireLineage(completed.sessionGeneration == m_generation && completed.frameSequence != 0);
    requireLineage(image.romSHA1 == m_target.romSHA1);
    // The completed save must be the direct successor: after 7 only 8 is accepted. Widening before
    // the addition keeps a 32-bit counter from wrapping, so 4294967295 followed by 0 is refused.
    requireLineage(image.lineage == m_target.lineage
        && std::uint64_t { image.generation } == std::uint64_t { m_target.generation } + 1);
    requireLineage(completed.previousDigest == m_target.digest);
    requireLineage(completed.previousLineage == m_target.lineage);
    requireLineage(sameTrainer(image, m_target));
}

void SocialNativeSaveBinding::validateDeliveryRequest(
    std::string_view request, const CompletedGameSave& proof) const
{
    validate(proof);
    // Bounds the size before parsing, so an oversized request costs no parsing work.
    requireLineage(request.size() <= maximumRequestBytes);
    const auto object = platform::parseJsonOrThrow(request);
    requireLineage(object.is_object());
    static const std::set<std::string> keys { "v", "profile", "nonce", "action", "exchange", "candidate" };
    std::set<std::string> present;
    for (const auto& item : object.items())
        present.insert(item.key());
    // Requires exactly these six keys. The `at` calls below therefore cannot fail for a missing
    // one.
    requireLineage(present == keys);
    // Compares the text itself, not just its meaning. A repeated key, for example, disappears in
    // the parsed object, so the rewritten text no longer equals the request.
    requireLineage(platform::canonicalJson(object) == request);

    requireLineage(platform::jsonInteger<int>(object.at("v")) == 1);
    requireLineage(isStringEqualTo(object.at("profile"), m_profile));
    requireLineage(isStringEqualTo(object.at("exchange"), m_exchange));
    requireLineage(isStringEqualTo(object.at("action"), "deliver"));
    const auto& nonce = object.at("nonce");
    requireLineage(
        nonce.is_string() && platform::isLowercaseHex(nonce.get_ref<const std::string&>(), nonceHexLength));
    const auto& candidate = object.at("candidate");
    requireLineage(candidate.is_string());
    const auto& text = candidate.get_ref<const std::string&>();
    auto decoded = prylcore::base64Decoded(text);
    // Encoding the bytes again rejects other base64 spellings of the same data. The order matters:
    // `decoded` is tested before it is dereferenced.
    requireLineage(decoded && prylcore::base64Encoded(*decoded) == text && *decoded == proof.image.bytes);
}

} // namespace prylruntime

#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace prylnetwork {

// SHA-256 digests of SubjectPublicKeyInfo elements, raw bytes.
using SPKIPins = std::set<std::vector<std::uint8_t>>;

// How a server is trusted.
class SpeechTLSPolicy {
public:
    enum class Case {
        systemTrust, // the platform's certificate evaluation; "https" only
        pinnedSPKI, // the leaf key's digest must be one of the pins; "https" only
        explicitlyAllowedCleartext, // plain "http", for direct endpoints only
    };

    static SpeechTLSPolicy systemTrust() { return SpeechTLSPolicy(Case::systemTrust, {}); }
    static SpeechTLSPolicy pinnedSPKI(SPKIPins pins)
    {
        return SpeechTLSPolicy(Case::pinnedSPKI, std::move(pins));
    }
    static SpeechTLSPolicy explicitlyAllowedCleartext()
    {
        return SpeechTLSPolicy(Case::explicitlyAllowedCleartext, {});
    }

    Case kind() const { return kind_; }
    // Empty except for pinnedSPKI. The pins are checked by the endpoint rules, not here.
    const SPKIPins& pins() const { return pins_; }

    bool operator==(const SpeechTLSPolicy&) const = default;
    auto operator<=>(const SpeechTLSPolicy&) const = default;

    std::size_t hash() const;

private:
    SpeechTLSPolicy(Case kind, SPKIPins pins)
        : kind_(kind)
        , pins_(std::move(pins))
    {
    }

    Case kind_;
    SPKIPins pins_;
};

} // namespace prylnetwork

template <> struct std::hash<prylnetwork::SpeechTLSPolicy> {
    std::size_t operator()(const prylnetwork::SpeechTLSPolicy& policy) const { return policy.hash(); }
};

#pragma once

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prylsavecoordinator {

// Whose campaign on which cartridge: names the files of a campaign replacement and of a first-save upload.
struct NewCampaignIdentity {
    std::string player;
    std::string origin;
    std::string pathPrefix;
    std::string rom;

    static NewCampaignIdentity of(
        const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account);
    // The JSON object of the four keys, sorted, without white space, with every "/" escaped.
    std::string canonical() const;
    // The lowercase hexadecimal SHA-256 of the canonical form.
    std::string digest() const;
    // Reads an identity object in any key order, ignoring other keys; throws on a missing key or a value
    // of the wrong type.
    static NewCampaignIdentity decode(const std::string& text);

    bool operator==(const NewCampaignIdentity&) const = default;
};

// The durable record of one campaign replacement, from the moment the new game is noticed until the
// service accepted the new campaign. The optional byte fields are empty while absent; they only grow:
// first the previous and the new first image together, then the service's receipt.
struct CampaignReplacement {
    using Bytes = std::vector<std::uint8_t>;

    // Largest record file written or read.
    static constexpr std::size_t largestFile = 370'000;

    NewCampaignIdentity identity;
    // The persisted receipt of the previous campaign's head.
    Bytes base;
    // Sent with the replacement request, and again after any interruption.
    std::string operation;
    // The new game's save lineage.
    std::string lineage;
    Bytes previousImage;
    Bytes image;
    // The persisted receipt of the new campaign's first head.
    Bytes receipt;

    // One JSON object, keys sorted at every level, empty optional fields left out, bytes as base64.
    std::string encoded() const;
    // Reads `encoded` back; other keys are ignored, an absent or null optional key reads as empty. Throws
    // on a missing required key, a value of the wrong type or bad base64.
    static CampaignReplacement decode(const std::string& text);

    bool operator==(const CampaignReplacement&) const = default;
};

// A new campaign's first save waiting for its enrolment: once written, every attempt sends exactly this
// operation and image until the service holds the campaign.
struct FirstSaveUpload {
    // Largest file read back: a 131,072-byte image takes 174,764 characters of base64.
    static constexpr std::size_t largestFile = 180'224;

    NewCampaignIdentity identity;
    std::string operation;
    std::vector<std::uint8_t> image;

    // One compact JSON object, the image as base64. Unlike the identity's canonical form it leaves "/"
    // unescaped: base64 of erased flash is mostly "/", and escaped it would outgrow what is read back.
    std::string encoded() const;
    // Reads `encoded` back in any key order, ignoring other keys; throws on a missing key, a value of the
    // wrong type or bad base64.
    static FirstSaveUpload decode(const std::string& text);

    bool operator==(const FirstSaveUpload&) const = default;
};

// The running game is the new campaign of the replacement record named by this selection and account.
struct ReplacementGameplay {
    SaveReconciliationSelection selection;
    SaveReconciliationAccount account;
    std::string lineage;

    bool operator==(const ReplacementGameplay&) const = default;
};

} // namespace prylsavecoordinator

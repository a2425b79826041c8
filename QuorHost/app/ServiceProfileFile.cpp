/*
 * Loads the service profile given with --service-profile and turns a missing, unreadable,
 * malformed or unusable file into one error type with advice for the user. The whole text is read
 * first, then parsed, decoded and validated in that order. Each stage's failure is worded here and
 * thrown through one helper, so the caller gets either a validated profile or a message it can
 * show.
 */
#include "QuorHost/app/ServiceProfileFile.hpp"

#include "PrylServices/ServiceAccountError.hpp"
#include "PrylServices/WireJson.hpp"

#include <fstream>
#include <iterator>

namespace quorhost {

namespace {

constexpr const char* expectedKeys
    = "It needs a JSON object with schemaVersion, serverName, origin, playerID, trust, spkiSHA256 and voice, "
      "and may give pathPrefix.";
constexpr const char* remedy = "Correct the file, or start Tellurim without --service-profile to use the "
                               "built-in service.";

// Joins path, fault and advice with spaces: the fault continues the sentence begun by the path,
// and fault and advice bring their own full stops.
[[noreturn]] void refuse(
    const std::filesystem::path& file, const std::string& fault, const std::string& advice)
{
    throw ServiceProfileFileError("The service profile " + file.string() + " " + fault + " " + advice);
}

// Words the fault as the end of refuse's sentence: missingKey for origin gives: lacks the key
// "origin".
std::string decodeFault(const prylservices::WireDecodeError& error)
{
    using Case = prylservices::WireDecodeError::Case;
    const std::string key = "\"" + error.key() + "\"";
    switch (error.errorCase()) {
    case Case::notJson:
    case Case::notObject:
        return "is not a JSON object.";
    case Case::missingKey:
        return "lacks the key " + key + ".";
    case Case::wrongType:
        return "holds a value of the wrong JSON type for the key " + key + ".";
    case Case::outOfRange:
        return "holds a number out of range for the key " + key + ".";
    case Case::unknownValue:
        return "holds an unknown value for the key " + key + ".";
    }
    return "could not be read.";
}

std::string contents(const std::filesystem::path& file)
{
    std::error_code error;
    const auto type = std::filesystem::status(file, error).type();
    if (type == std::filesystem::file_type::not_found)
        refuse(file, "does not exist.",
            "Check the path given to --service-profile, or start Tellurim without it to use the built-in "
            "service.");
    // Ruled out by type, because on Linux opening a folder for reading can succeed and it would
    // then pass for an empty file.
    if (type == std::filesystem::file_type::directory)
        refuse(file, "is a folder.", "Give --service-profile the path of the profile's JSON file.");
    std::ifstream stream(file, std::ios::binary);
    if (error || !stream)
        refuse(file, "could not be read.", "Check that you may read it.");
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

} // namespace

prylservices::ServiceProfile readServiceProfile(const std::filesystem::path& file)
{
    // Outside the try, since its failures are already worded for the user.
    const std::string text = contents(file);
    try {
        const auto json = prylservices::wirejson::parse(text);
        // Text such as [1] is JSON but no profile; throwing the decoder's own error type lets the
        // handler below word it like the other format faults.
        if (!json.is_object())
            throw prylservices::WireDecodeError(prylservices::WireDecodeError::Case::notObject, "");
        auto profile = prylservices::ServiceProfile::fromJson(json);
        profile.validate();
        return profile;
    } catch (const prylservices::WireDecodeError& error) {
        refuse(file, decodeFault(error), std::string(expectedKeys) + " " + remedy);
    } catch (const prylservices::ServiceAccountError&) {
        refuse(file,
            "holds values this app cannot use. Check that schemaVersion is 1, origin is an https address "
            "without a path, playerID and voice are plain identifiers, and spkiSHA256 lists SHA-256 pins (64 "
            "hexadecimal digits) only for \"pinnedSPKI\" trust.",
            remedy);
    }
}

} // namespace quorhost

/*
 * Converts campaign identities, replacement records and first-save uploads to JSON text and back,
 * with byte fields as base64. The identity's canonical text feeds its digest, so its spelling must
 * stay the same byte for byte; replacement records share that spelling, while uploads are dumped
 * plainly. Decoding looks keys up by name and throws on malformed required fields.
 */
#include "PrylSaveCoordinator/hub/CampaignRecords.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/Digest.hpp"
#include "Platform/JsonReading.hpp"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace prylsavecoordinator {

namespace {

// The canonical text with every "/" escaped; outside strings JSON holds no "/", so each one is inside one.
std::string campaignJson(const nlohmann::json& value)
{
    // Works on finished JSON text, so the added backslash is not escaped again: a/b becomes a\/b,
    // which a JSON reader turns back into a/b.
    const std::string canonical = platform::canonicalJson(value);
    std::string escaped;
    escaped.reserve(canonical.size());
    for (const char c : canonical) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string campaignBase64(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
        .toBase64()
        .toStdString();
}

std::vector<std::uint8_t> campaignBytes(const nlohmann::json& value, const char* key)
{
    // get_ref throws on a value that is not a string instead of converting it.
    const std::string& text = value.get_ref<const std::string&>();
    // Without the abort option Qt skips invalid characters, and a damaged record would decode to
    // wrong bytes unnoticed.
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::invalid_argument(std::string("The campaign record's \"") + key + "\" is not base64.");
    const QByteArray& bytes = *decoded;
    return { bytes.begin(), bytes.end() };
}

std::vector<std::uint8_t> optionalCampaignBytes(const nlohmann::json& record, const char* key)
{
    // Absent and null both read as empty, matching encoded, which leaves empty fields out.
    const auto found = record.find(key);
    if (found == record.end() || found->is_null())
        return {};
    return campaignBytes(*found, key);
}

nlohmann::json identityJson(const NewCampaignIdentity& identity)
{
    return { { "origin", identity.origin }, { "pathPrefix", identity.pathPrefix },
        { "player", identity.player }, { "rom", identity.rom } };
}

const std::string& campaignText(const nlohmann::json& object, const char* key)
{
    return object.at(key).get_ref<const std::string&>();
}

NewCampaignIdentity identityOf(const nlohmann::json& identity)
{
    // Filled by position, in the order of the struct and not of the JSON keys. All four are
    // strings, so a swap would still compile.
    return { campaignText(identity, "player"), campaignText(identity, "origin"),
        campaignText(identity, "pathPrefix"), campaignText(identity, "rom") };
}

} // namespace

NewCampaignIdentity NewCampaignIdentity::of(
    const SaveReconciliationSelection& selection, const SaveReconciliationAccount& account)
{
    return { account.playerID, account.origin, account.pathPrefix, selection.romSHA1 };
}

std::string NewCampaignIdentity::canonical() const
{
    return campaignJson(identityJson(*this));
}

std::string NewCampaignIdentity::digest() const
{
    // Any change to the canonical spelling changes this digest, and records named by the old one
    // would no longer be found.
    return platform::sha256Hex(std::string_view(canonical()));
}

NewCampaignIdentity NewCampaignIdentity::decode(const std::string& text)
{
    return identityOf(platform::parseJsonOrThrow(text));
}

std::string FirstSaveUpload::encoded() const
{
    // A 131,072-byte image gives 174,764 characters, which fits the limit of 180,224; if all of
    // them were "/" and escaped, they would take 349,528.
    return nlohmann::json {
        { "identity", identityJson(identity) }, { "operation", operation }, { "image", campaignBase64(image) }
    }.dump();
}

FirstSaveUpload FirstSaveUpload::decode(const std::string& text)
{
    const nlohmann::json record = platform::parseJsonOrThrow(text);
    // The image is required here: a null value throws instead of reading as empty.
    return { identityOf(record.at("identity")), campaignText(record, "operation"),
        campaignBytes(record.at("image"), "image") };
}

std::string CampaignReplacement::encoded() const
{
    nlohmann::json record = { { "base", campaignBase64(base) }, { "identity", identityJson(identity) },
        { "lineage", lineage }, { "operation", operation } };
    // The pairs hold pointers, so the byte vectors are not copied just to test whether they are
    // empty.
    for (const auto& [key, bytes] : { std::pair { "previousImage", &previousImage },
             std::pair { "image", &image }, std::pair { "receipt", &receipt } })
        if (!bytes->empty())
            record[key] = campaignBase64(*bytes);
    return campaignJson(record);
}

CampaignReplacement CampaignReplacement::decode(const std::string& text)
{
    const nlohmann::json record = platform::parseJsonOrThrow(text);
    // Positional as well: previousImage, image and receipt share one type, so their order must
    // follow the struct.
    return { identityOf(record.at("identity")), campaignBytes(record.at("base"), "base"),
        campaignText(record, "operation"), campaignText(record, "lineage"),
        optionalCampaignBytes(record, "previousImage"), optionalCampaignBytes(record, "image"),
        optionalCampaignBytes(record, "receipt") };
}

} // namespace prylsavecoordinator

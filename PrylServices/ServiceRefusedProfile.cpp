/*
 * Salvages what it can from a listing record that failed its checks and words the reason for the
 * player. read() takes each field on its own, so one bad field does not cost the others, and sets
 * the fault from which reason() picks its text. A record that fits neither specific fault keeps
 * the default, unreadable.
 */
#include "PrylServices/ServiceRefusedProfile.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

namespace prylservices {

namespace {

std::optional<std::string> textField(
    const nlohmann::json& record, const char* key, bool (*wellFormed)(std::string_view))
{
    // The key has to be known present before the lookup, as operator[] on a const JSON object
    // requires it.
    if (!record.is_object() || !record.contains(key) || !record[key].is_string())
        return std::nullopt;
    auto text = record[key].get<std::string>();
    return wellFormed(text) ? std::optional(std::move(text)) : std::nullopt;
}

bool anyText(std::string_view)
{
    return true;
}

} // namespace

ServiceRefusedProfile ServiceRefusedProfile::read(const nlohmann::json& record)
{
    ServiceRefusedProfile refused;
    refused.id = textField(record, "profile", prylnetwork::ProfileWire::identifier);
    refused.username = textField(record, "username", prylnetwork::ProfileWire::name);
    refused.region = textField(record, "region", anyText).value_or("");
    const auto known = ServiceGameRegion::fromRawValue(refused.region);
    const auto rom = textField(record, "rom", anyText);
    // Without a region it knows, the app has no game to weigh the record's against.
    if (!known && !refused.region.empty())
        refused.fault = Fault::unknownRegion;
    else if (known && rom && *rom != known->romSHA1())
        refused.fault = Fault::otherGame;
    const auto state = textField(record, "state", anyText);
    // An absent state compares unequal to both names and so counts as unsettled; so does a
    // recovery flag of any value but false, null included.
    refused.unsettled = (state != "initializing" && state != "initialized")
        || (record.contains("run_recovery_pending") && record["run_recovery_pending"] != false);
    return refused;
}

std::string ServiceRefusedProfile::reason() const
{
    const auto region = ServiceGameRegion::fromRawValue(this->region);
    switch (fault) {
    case Fault::unknownRegion:
        return "This character plays a region this app does not know (" + this->region
            + "). Update the app to play it.";
    case Fault::otherGame:
        // The title needs a known region; read() sets this fault only with one, but the fields are
        // open to change.
        if (!region)
            break;
        return "The service plays " + region->title()
            + " with another game than this app does, so this character cannot be opened here. Update the "
              "app to play it.";
    case Fault::unreadable:
        break;
    }
    return "The service sent this character in a form this app cannot read. Update the app to play it.";
}

} // namespace prylservices

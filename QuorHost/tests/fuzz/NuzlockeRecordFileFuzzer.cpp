#include "QuorHost/lobby/LocalNuzlockeRecovery.hpp"

#include "Platform/JsonReading.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryFile.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "tests/fuzz/FuzzFolder.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string profile = "0123456789abcdef0123456789abcdef";

bool names(const nlohmann::json& record, const char* key, const char* text)
{
    return record.contains(key) && record[key] == text;
}

// What a record of the writer's, holding `inner`, says of the profile's run on this device.
bool holdsRun(bool session, const std::string& inner)
{
    const auto record = platform::parseJson(inner);
    if (!record.is_object() || !record.contains("profile") || record["profile"] != profile)
        return false;
    if (!session)
        return record.contains("current") && !record["current"].is_null();
    return names(record, "phase", "closing")
        || (names(record, "phase", "open") && record.contains("journalExpected")
            && record["journalExpected"] == true);
}

} // namespace

// The first byte says which record of a character's folder the rest is, the recovery or the session file,
// and whether it is the record's inner text, sealed here by the writer's own code, or the file as it is.
// The reader says whether the folder holds an unfinished run, as a sealed record's inner text says, and
// writes nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzFolder folder("tellurim-nuzlocke-records");
    if (size == 0)
        return 0;
    const bool session = data[0] & 1;
    const bool sealed = data[0] & 2;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::uint8_t> file(text.begin(), text.end());
    if (sealed && session) {
        file = prylfeatures::NuzlockeSessionCoordinator::seal(file);
    } else if (sealed) {
        const std::string envelope = prylfeatures::NuzlockeRecoveryFile::seal(text);
        file.assign(envelope.begin(), envelope.end());
    }
    std::filesystem::remove_all(folder.path() / "Tellurim");
    folder.write(std::string("Tellurim/Nuzlocke/")
            + (session ? "nuzlocke-session-v1.json" : "nuzlocke-recovery-v1.json"),
        file);
    const auto before = folder.contents();
    const bool holds = quorhost::holdsLocalNuzlockeRecovery(folder.path(), profile);
    if ((sealed && holds != holdsRun(session, text)) || folder.contents() != before)
        std::abort();
    return 0;
}

/*
 * Cleans, stores and reads back the voice preferences as one JSON record, and merges them with the
 * account's remote voice into speech settings. load() decodes the record and passes it through
 * validated(), so its callers get values within range whatever was stored. save() writes the
 * fields as they are, so the caller validates first.
 */
#include "PrylServices/QuorVoicePreferences.hpp"

#include "Platform/JsonReading.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace prylservices {

namespace {

// NaN needs the explicit test: every comparison with it is false, so it would pass through max and
// min unchanged. A rate of 0.9 becomes 0.7, while NaN or infinity becomes the fallback 0.48.
template <typename Number> Number clampedOr(Number value, Number fallback, Number lowest, Number highest)
{
    if (!std::isfinite(value))
        return fallback;
    return std::min(std::max(value, lowest), highest);
}

// Counts Unicode scalars, not bytes. The cut comes after control characters are removed but before
// trimming, so 10 leading spaces and 200 letters with a limit of 128 leave 118 letters. Text for
// which no scalars are returned becomes an empty name.
std::string cleanedName(const std::string& text, std::size_t maximumScalars)
{
    auto scalars = unicodetext::scalars(text).value_or(std::u32string());
    std::erase_if(scalars, unicodetext::isControlOrFormat);
    scalars.resize(std::min(scalars.size(), maximumScalars));
    auto first = std::find_if_not(scalars.begin(), scalars.end(), unicodetext::isWhitespaceOrNewline);
    auto last = std::find_if_not(scalars.rbegin(), scalars.rend(), unicodetext::isWhitespaceOrNewline).base();
    // For text of whitespace only, first is the end and last the beginning; building a string from
    // that reversed range would be invalid.
    if (first >= last)
        return {};
    std::u32string trimmed(first, last);
    return QString::fromUcs4(trimmed.data(), static_cast<qsizetype>(trimmed.size())).toStdString();
}

bool containsKokoro(const std::string& model)
{
    auto lowered = QString::fromStdString(model).toLower();
    return lowered.contains(QStringLiteral("kokoro"));
}

} // namespace

QuorVoicePreferences QuorVoicePreferences::validated() const
{
    QuorVoicePreferences clean = *this;
    clean.rate = clampedOr(rate, 0.48f, 0.3f, 0.7f);
    clean.gameVolume = clampedOr(gameVolume, 1.0f, 0.0f, 1.0f);
    clean.duckedVolume = clampedOr(duckedVolume, 0.3f, 0.0f, 1.0f);
    clean.voiceBoost = clampedOr(voiceBoost, 2.0, 1.0, 4.0);
    clean.voiceName = cleanedName(voiceName, 128);
    clean.model = cleanedName(model, 80);
    // The model must never be empty, whereas an empty voiceName is allowed and means no override
    // in speechSettings().
    if (clean.model.empty())
        clean.model = "kokoro";
    return clean;
}

// The keys must match those decode() requires. dump() throws on invalid UTF-8, which names
// re-encoded by validated() do not contain.
std::vector<std::uint8_t> QuorVoicePreferences::encoded() const
{
    nlohmann::json json { { "offlineMode", offlineMode }, { "voiceName", voiceName }, { "model", model },
        { "rate", rate }, { "gameVolume", gameVolume }, { "duckedVolume", duckedVolume },
        { "voiceBoost", voiceBoost } };
    auto text = json.dump();
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// All or nothing: one missing or mistyped key rejects the record, and load() then uses the
// defaults for every field. A newly required key would thus discard all records saved without it.
// Extra keys are ignored.
std::optional<QuorVoicePreferences> QuorVoicePreferences::decode(std::span<const std::uint8_t> bytes)
{
    auto json = platform::parseJson(bytes);
    if (!json.is_object())
        return std::nullopt;
    // contains() must come first, because operator[] on a mutable object inserts a null for a
    // missing key.
    auto has = [&](const char* key, auto test) { return json.contains(key) && test(json[key]); };
    auto isBool = [](const nlohmann::json& value) { return value.is_boolean(); };
    auto isText = [](const nlohmann::json& value) { return value.is_string(); };
    auto isNumber = [](const nlohmann::json& value) { return value.is_number(); };
    // A number beyond the float range does not fit its field: the record is unreadable.
    auto isFloat = [](const nlohmann::json& value) {
        // Checked as a double before the cast, since converting a value outside the float range is
        // undefined; 1e39 is refused, for example.
        return value.is_number() && std::abs(value.get<double>()) <= std::numeric_limits<float>::max();
    };
    if (!has("offlineMode", isBool) || !has("voiceName", isText) || !has("model", isText)
        || !has("rate", isFloat) || !has("gameVolume", isFloat) || !has("duckedVolume", isFloat)
        || !has("voiceBoost", isNumber))
        return std::nullopt;
    return QuorVoicePreferences { json["offlineMode"].get<bool>(), json["voiceName"].get<std::string>(),
        json["model"].get<std::string>(), static_cast<float>(json["rate"].get<double>()),
        static_cast<float>(json["gameVolume"].get<double>()),
        static_cast<float>(json["duckedVolume"].get<double>()), json["voiceBoost"].get<double>() };
}

QuorVoicePreferences QuorVoicePreferences::load(const platform::SettingsStore& settings)
{
    std::optional<QuorVoicePreferences> stored;
    if (auto data = settings.data(preferencesKey))
        stored = decode(std::span(reinterpret_cast<const std::uint8_t*>(data->constData()), data->size()));
    return stored.value_or(QuorVoicePreferences {}).validated();
}

void QuorVoicePreferences::save(platform::SettingsStore& settings) const
{
    auto bytes = encoded();
    settings.setData(preferencesKey,
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

SpeechSettings QuorVoicePreferences::speechSettings(
    const std::optional<RemoteSpeechVoice>& remoteVoice, bool offlineByNetwork) const
{
    std::optional<RemoteSpeechVoice> remote = remoteVoice;
    // Without a remote voice the name, model and boost have no effect, and the result carries only
    // local values.
    if (remote) {
        if (!voiceName.empty())
            remote->voice = voiceName;
        remote->model = model;
        remote->volumeBoost = voiceBoost;
        remote->usesInlinePhonemes = containsKokoro(model);
    }
    return SpeechSettings { remote, rate, gameVolume, duckedVolume, offlineMode || offlineByNetwork };
}

} // namespace prylservices

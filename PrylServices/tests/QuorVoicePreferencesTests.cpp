/*
 * Runs stored text through the real settings path: a test edits the JSON object from
 * storedPreferences, loadedFrom writes it to an INI file and loads it back, and the result is
 * compared with an expected QuorVoicePreferences. A default-constructed value stands for "nothing
 * usable was stored". The later tests skip storage and call validated and speechSettings directly
 * on values built in memory.
 */
#include "PrylServices/QuorVoicePreferences.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace prylservices {
namespace {

using Json = nlohmann::json;

// Every value here lies inside its allowed range, so it loads unchanged and a test that alters one
// key sees the effect of that key alone.
Json storedPreferences()
{
    return Json { { "offlineMode", true }, { "voiceName", "bf_emma" }, { "model", "kokoro-82m" },
        { "rate", 0.5 }, { "gameVolume", 0.8 }, { "duckedVolume", 0.2 }, { "voiceBoost", 3.0 } };
}

class QuorVoicePreferencesTest : public testsupport::TemporaryFolderTest {
protected:
    // With nullopt nothing is written, so that case only means an empty store as long as no
    // earlier call in the same test has filled settings.ini.
    QuorVoicePreferences loadedFrom(const std::optional<std::string>& stored)
    {
        QSettings settings(
            QString::fromStdString((folder() / "settings.ini").string()), QSettings::IniFormat);
        platform::SettingsStore store(settings);
        if (stored)
            store.setData(QuorVoicePreferences::preferencesKey, QByteArray::fromStdString(*stored));
        return QuorVoicePreferences::load(store);
    }
};

TEST_F(QuorVoicePreferencesTest, StoredValuesAreReadWholeOrNotAtAll)
{
    EXPECT_EQ(loadedFrom(std::nullopt), QuorVoicePreferences {});
    auto expected = QuorVoicePreferences { true, "bf_emma", "kokoro-82m", 0.5f, 0.8f, 0.2f, 3.0 };
    EXPECT_EQ(loadedFrom(storedPreferences().dump()), expected);
    auto withExtra = storedPreferences();
    // A key the loader does not know is ignored and does not spoil the seven it does know.
    withExtra["later"] = 1;
    EXPECT_EQ(loadedFrom(withExtra.dump()), expected);

    // A null value in this table means "erase the key", not "store null". The number 1e300 is
    // valid JSON but exceeds the largest float, about 3.4e38, and is refused instead of being
    // clamped.
    const std::pair<const char*, Json> unreadable[] = {
        { "voiceBoost", nullptr },
        { "rate", "0.5" },
        { "offlineMode", 1 },
        { "voiceName", 3 },
        { "duckedVolume", 1e300 },
    };
    for (const auto& [key, value] : unreadable) {
        auto broken = storedPreferences();
        if (value.is_null())
            broken.erase(key);
        else
            broken[key] = value;
        // One bad member discards the other six as well: the result is the plain defaults, never a
        // mixture.
        EXPECT_EQ(loadedFrom(broken.dump()), QuorVoicePreferences {}) << key;
    }
    EXPECT_EQ(loadedFrom("{\"offlineMode\":"), QuorVoicePreferences {});
    EXPECT_EQ(loadedFrom("[]"), QuorVoicePreferences {});
}

TEST_F(QuorVoicePreferencesTest, SavedPreferencesLoadBack)
{
    QSettings settings(QString::fromStdString((folder() / "settings.ini").string()), QSettings::IniFormat);
    platform::SettingsStore store(settings);
    // The numbers sit inside the clamp ranges, so saving and loading must give back exactly the
    // same values.
    auto chosen = QuorVoicePreferences { false, "am_adam", "other", 0.6f, 0.5f, 0.1f, 1.5 };
    chosen.save(store);
    EXPECT_EQ(QuorVoicePreferences::load(store), chosen);
}

struct NumberCase {
    const char* key;
    double stored;
    double loaded;
};

TEST_F(QuorVoicePreferencesTest, NumbersAreClampedOnTheWayIn)
{
    // Together the rows fix the limits: rate runs from 0.3 to 0.7, voiceBoost from 1 to 4,
    // duckedVolume stops at 0 and gameVolume at 1.
    const NumberCase cases[] = {
        { "rate", 5.0, 0.7 },
        { "rate", -1, 0.3 },
        { "voiceBoost", 0.5, 1.0 },
        { "voiceBoost", 9, 4.0 },
        { "duckedVolume", -0.2, 0 },
        { "gameVolume", 1.5, 1.0 },
    };
    for (const auto& entry : cases) {
        auto stored = storedPreferences();
        stored[entry.key] = entry.stored;
        auto loaded = loadedFrom(stored.dump());
        // Encoding the loaded value again lets the loop look up the field by its key instead of
        // naming a C++ member for each row.
        auto bytes = loaded.encoded();
        auto value = Json::parse(bytes.begin(), bytes.end())[entry.key];
        // The tolerance is needed because a float holds 0.7 as about 0.69999999, which differs
        // from the double 0.7.
        EXPECT_NEAR(value.get<double>(), entry.loaded, 1e-6) << entry.key << " " << entry.stored;
    }
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    // Values that are not finite go back to the default, not to the nearest limit: minus infinity
    // in duckedVolume does not become 0, as -0.2 does above.
    auto cleaned = QuorVoicePreferences { false, "", "kokoro", nan, infinity, -infinity,
        std::numeric_limits<double>::quiet_NaN() }
                       .validated();
    EXPECT_EQ(cleaned, QuorVoicePreferences {});
}

TEST_F(QuorVoicePreferencesTest, NamesAreCleanedCutAndTrimmed)
{
    QuorVoicePreferences preferences;
    preferences.voiceName = std::string(200, 'a');
    EXPECT_EQ(preferences.validated().voiceName, std::string(128, 'a'));
    preferences.voiceName = "   ";
    EXPECT_EQ(preferences.validated().voiceName, "");
    // The zero-width space and the control character are removed from inside the name as well as
    // at its ends.
    preferences.voiceName = "\t af\u200B_bella\x01 \n";
    EXPECT_EQ(preferences.validated().voiceName, "af_bella");
    // The cut comes before the trim: 128 spaces and a letter keep only the spaces, which trim to nothing.
    preferences.voiceName = std::string(128, ' ') + "b";
    EXPECT_EQ(preferences.validated().voiceName, "");
    // A blank model falls back to a name that works, while a blank voiceName stays empty.
    preferences.model = "    ";
    EXPECT_EQ(preferences.validated().model, "kokoro");
    // This is 81 characters but 82 bytes in UTF-8. The model limit of 80 counts characters, so the
    // two-byte letter survives whole and only the x is cut.
    preferences.model = std::string(79, 'm') + "\u00E9x";
    EXPECT_EQ(preferences.validated().model, std::string(79, 'm') + "\u00E9");
}

TEST_F(QuorVoicePreferencesTest, SpeechSettingsFollowThePreferencesAndTheAccount)
{
    const RemoteSpeechVoice account { "quor-relay", "af_heart", "kokoro", 2.0, true };
    QuorVoicePreferences preferences;
    auto plain = preferences.speechSettings(account, false);
    // An empty voiceName leaves the account's af_heart in place.
    EXPECT_EQ(plain, (SpeechSettings { account, 0.48f, 1.0f, 0.3f, false }));
    EXPECT_EQ(preferences.speechSettings(std::nullopt, false).remote, std::nullopt);
    EXPECT_TRUE(preferences.speechSettings(account, true).allowsLocalSpeech);

    preferences.voiceName = "bf_emma";
    // Inline phonemes are used when the model name contains "kokoro" in any mix of cases;
    // "koko-ro" below does not match.
    preferences.model = "My-KoKoRo-2";
    preferences.voiceBoost = 3.5;
    preferences.offlineMode = true;
    auto chosen = preferences.speechSettings(account, false);
    EXPECT_EQ(chosen.remote, (RemoteSpeechVoice { "quor-relay", "bf_emma", "My-KoKoRo-2", 3.5, true }));
    EXPECT_TRUE(chosen.allowsLocalSpeech) << "offline mode allows the device voice even while connected";
    preferences.model = "koko-ro";
    EXPECT_FALSE(preferences.speechSettings(account, false).remote->usesInlinePhonemes);
    EXPECT_EQ(preferences.speechSettings(std::nullopt, false).remote, std::nullopt)
        << "a voice name has no effect without the account's voice";
}

} // namespace
} // namespace prylservices

/*
 * Drives the lobby model's character operations against a fake service: creating, selecting,
 * deleting, claiming a character from before accounts, and following one that has moved. Each step
 * runs to completion, then the test reads the status message, the selection and the profile list.
 * The fake's request log shows which refusals are decided locally and which come from the service.
 * Tests share a fixture that has already signed in, since these operations act on an account's
 * characters.
 */
#include "LobbyFixture.hpp"

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameRegion;

// The order in SetUp matters: the account is created over a working connection, and its policies
// are accepted only once it exists. Each test then starts online with no character of its own.
class LobbyCharacterTest : public LobbyTest {
protected:
    void SetUp() override
    {
        startOnline();
        signUp("trainer");
        acceptPolicies();
    }
};

TEST_F(LobbyCharacterTest, CreatingNeedsSoulSilverAndTheRegionsGameBeforeAnythingIsSent)
{
    // Counted before the first attempt and compared after the second, so one unchanged number
    // proves that both missing-file refusals were made without contacting the service.
    auto before = fake.requests().size();
    run(lobby().create("Red", ServiceGameRegion::kanto, false));
    EXPECT_EQ(lobby().message(),
        "Import Pokémon SoulSilver (USA) in Manage Game Files before creating or joining a character.");
    EXPECT_FALSE(lobby().soulSilverAvailable());

    importSoulSilver();
    run(lobby().create("Red", ServiceGameRegion::kanto, false));
    EXPECT_EQ(lobby().message(), "Import the game file for this profile’s region in Manage Game Files.");
    EXPECT_TRUE(lobby().soulSilverAvailable());
    EXPECT_EQ(fake.requests().size(), before);

    library->add(ServiceGameRegion(ServiceGameRegion::kanto).romSHA1());
    // The name goes out as typed; the service judges it.
    run(lobby().create("  Red  ", ServiceGameRegion::kanto, false));
    EXPECT_EQ(lobby().message(),
        "Use 3–24 letters, numbers, underscores, dots or hyphens. Start with a letter, number or "
        "underscore.");
    // Reading the last request shows that the spaces were neither trimmed nor refused locally; the
    // message above is therefore the service's verdict on the name.
    EXPECT_EQ(nlohmann::json::parse(fake.requests().back().body).at("username"), "  Red  ");
    EXPECT_FALSE(lobby().selected());

    run(lobby().create("Red", ServiceGameRegion::kanto, false));
    EXPECT_EQ(lobby().message(), "");
    ASSERT_TRUE(lobby().selected());
    EXPECT_EQ(lobby().selected()->username, "Red");
    // A successful creation both lists the new character and selects it, with the same id in both
    // places.
    ASSERT_EQ(lobby().profiles().size(), 1u);
    EXPECT_EQ(lobby().profiles()[0].id, lobby().selected()->id);
    EXPECT_FALSE(lobby().busy());
}

TEST_F(LobbyCharacterTest, TheServicesRefusalsOfACreationReachTheStatusLine)
{
    importSoulSilver();
    createOnService("Red");
    library->add(ServiceGameRegion(ServiceGameRegion::kanto).romSHA1());
    // The name differs from the existing one only in case and is still refused as taken; the list
    // keeps its single entry.
    run(lobby().create("red", ServiceGameRegion::kanto, false));
    EXPECT_EQ(lobby().message(), "That username is already in use. Choose another username.");
    EXPECT_EQ(lobby().profiles().size(), 1u);
}

TEST_F(LobbyCharacterTest, DeletionIsOfferedOnlyForTheSelectedListedCharacter)
{
    importSoulSilver();
    auto red = createOnService("Red");
    auto gold = createOnService("Gold", ServiceGameRegion::johto);
    run(lobby().select(red));
    EXPECT_TRUE(lobby().canDeleteCharacter(red));
    EXPECT_FALSE(lobby().canDeleteCharacter(gold));
    // The copy keeps the id and changes only the name, so matching the selected character by id
    // alone would not be enough to allow deletion.
    auto renamed = red;
    renamed.username = "Blue";
    EXPECT_FALSE(lobby().canDeleteCharacter(renamed));
    auto travelling = red;
    // This copy and the next one also keep the id, but carry unfinished travel or run recovery,
    // during which deletion must not be offered.
    travelling.state = prylservices::ServiceGameProfile::State::travelPending;
    EXPECT_FALSE(lobby().canDeleteCharacter(travelling));
    auto recovering = red;
    recovering.runRecoveryPendingFlag = true;
    EXPECT_FALSE(lobby().canDeleteCharacter(recovering));

    // Unfinished nuzlocke work of the character on this device.
    auto session = nlohmann::json { { "profile", red.id }, { "phase", "closing" } }.dump();
    // The session is nested: its JSON is Base64 text inside the outer object's payload. The
    // character's id is found only after decoding that inner layer.
    auto outer = nlohmann::json {
        { "payload", QByteArray::fromStdString(session).toBase64().toStdString() }
    }.dump();
    // The profile folder here is simply "abc", so what ties the file to the character is the id
    // within the session, not the path.
    auto nuzlockeFile = folder() / "support" / "Tellurim" / "GameProfiles" / "abc" / "Tellurim" / "Nuzlocke"
        / "nuzlocke-session-v1.json";
    writeBytes(nuzlockeFile, std::vector<std::uint8_t>(outer.begin(), outer.end()));
    EXPECT_FALSE(lobby().canDeleteCharacter(red));
    std::filesystem::remove(nuzlockeFile);
    // With the file gone the answer changes back at once, so the check looks at the disk again
    // rather than keeping an earlier result.
    EXPECT_TRUE(lobby().canDeleteCharacter(red));

    // The model takes up a path change asynchronously, hence the wait; once offline, deletion is
    // withdrawn even for the selected character.
    monitor->report(platform::NetworkPathStatus::unsatisfied);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().online(); }));
    EXPECT_FALSE(lobby().canDeleteCharacter(red));
}

TEST_F(LobbyCharacterTest, DeletingTheSelectedCharacterKeepsTheOthersInOrder)
{
    importSoulSilver();
    auto red = createOnService("Red");
    auto gold = createOnService("Gold", ServiceGameRegion::johto);
    auto ruby = createOnService("Ruby", ServiceGameRegion::hoenn);
    std::vector<std::string> order;
    // The expected order is taken from the list itself, leaving out the character to be deleted,
    // so the test does not depend on how the lobby sorts.
    for (const auto& profile : lobby().profiles())
        if (profile.id != gold.id)
            order.push_back(profile.id);

    // Not the selected one: nothing is sent.
    auto before = fake.requests().size();
    run(lobby().deleteCharacter(red));
    EXPECT_EQ(lobby().message(),
        "Character deletion is unavailable right now. Finish any open game or recovery, then refresh and try "
        "again.");
    EXPECT_EQ(fake.requests().size(), before);

    run(lobby().select(gold));
    run(lobby().deleteCharacter(gold));
    EXPECT_EQ(lobby().message(), "Gold was deleted. Your account and other characters are unchanged.");
    EXPECT_FALSE(lobby().selected());
    std::vector<std::string> remaining;
    for (const auto& profile : lobby().profiles())
        remaining.push_back(profile.id);
    // Comparing whole vectors checks both that the other two remain and that they keep their
    // places.
    EXPECT_EQ(remaining, order);
    (void)ruby;
}

TEST_F(LobbyCharacterTest, ClaimingTheLegacyCharacterOfThisDevice)
{
    fake.addLegacyCharacter("legacy-token-0123456789", "Oldie", { "kanto" });
    struct Case {
        std::string name;
        std::optional<std::string> token;
        ServiceGameRegion region;
        std::string message;
        bool selected;
    };
    // The rows run in this order against one service. The two refusals must leave the old
    // character unclaimed, or the last row could not succeed.
    const std::vector<Case> cases {
        { "no legacy token", std::nullopt, ServiceGameRegion::kanto,
            "Your login was not accepted or has expired. Please sign in again.", false },
        { "a region never played", "legacy-token-0123456789", ServiceGameRegion::hoenn,
            "Your existing profile has no saved game in that region. Choose a region you have played.",
            false },
        { "its region", "legacy-token-0123456789", ServiceGameRegion::kanto, "", true },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The record must be in place before the model starts. The profile is the same in each row
        // and only the token varies: without one the login is refused, while with one the region
        // decides.
        keychain(QuorProfileLobbyModel::legacyKeychainAccount)->record
            = prylservices::ServiceAccount::Stored { fake.serverProfile("device-player"), entry.token }
                  .encoded();
        // A new model for each row keeps a message or selection from leaking into the next. It
        // comes online only after it has started and the network path is reported again.
        QuorProfileLobbyModel model(environment);
        run(model.start(true));
        monitor->report(platform::NetworkPathStatus::satisfied);
        ASSERT_TRUE(testsupport::waitUntil([&] { return model.online() && !model.busy(); }));
        // No sign-in happens in this loop: the new model picks up the fixture's account through
        // the shared environment.
        ASSERT_TRUE(model.login());
        run(model.claimLegacy(entry.region));
        EXPECT_EQ(model.message(), entry.message);
        EXPECT_EQ(model.selected().has_value(), entry.selected);
        if (entry.selected) {
            EXPECT_EQ(model.selected()->username, "Oldie");
            EXPECT_EQ(model.profiles().size(), 1u);
        }
    }
}

TEST_F(LobbyCharacterTest, AMovedCharacterLeavesTheListAndIsOpenedFromTheNotice)
{
    importSoulSilver();
    auto red = createOnService("Red");
    fake.moveCharacter(red.id, "johto");
    // The move happens on the service only, so the lobby still lists Red until this selection
    // brings back the news. The character then leaves the list instead of becoming selected.
    run(lobby().select(red));
    EXPECT_EQ(lobby().message(),
        "This character moved to Classic Johto. Your Pokémon are waiting in the PC of the new Red. Open it "
        "to keep "
        "playing.");
    ASSERT_TRUE(lobby().movedCharacter());
    EXPECT_FALSE(lobby().selected());
    EXPECT_TRUE(lobby().profiles().empty());

    // Opening uses up the notice. The new Red is not in the local list yet, so the player is told
    // to refresh rather than being shown a selection.
    run(lobby().openMovedCharacter());
    EXPECT_FALSE(lobby().movedCharacter());
    EXPECT_EQ(lobby().message(), "Refresh your characters to find Red in Classic Johto.");
}

TEST_F(LobbyCharacterTest, NuzlockeJoinIssues)
{
    prylservices::ServiceGameProfile plain;
    plain.runEndedFlag = true;
    EXPECT_EQ(lobby().nuzlockeJoinIssue(plain),
        "This run has ended. Its final results are preserved; it cannot be resumed.");
    plain.runEndedFlag.reset();
    EXPECT_FALSE(lobby().nuzlockeJoinIssue(plain));
    // A nuzlocke character needs its seed and rules versions before it may join. With both absent
    // there is an issue, and with both set to 1 there is none; an ordinary character needs
    // neither.
    auto run = plain;
    run.nuzlockeFlag = true;
    EXPECT_EQ(lobby().nuzlockeJoinIssue(run),
        "This character needs an update with full Nuzlocke support before it can join.");
    run.seedVersion = 1;
    run.rulesVersion = 1;
    EXPECT_FALSE(lobby().nuzlockeJoinIssue(run));
}

} // namespace
} // namespace quorhost::testing

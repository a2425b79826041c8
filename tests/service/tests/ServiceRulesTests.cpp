/*
 * Checks the service's own input rules by posting a table of JSON bodies and comparing each HTTP
 * status and error code. Two signed-in players with befriended characters are set up first through
 * the normal client, so the message rows are judged on their text and nonce rather than on a
 * missing friendship. The rows run in order against one service, and what an accepted row leaves
 * behind is seen by the rows after it. Counts at the end confirm that the refused rows stored no
 * character and no message.
 */
#include "ProfileClientFixture.hpp"

#include <gtest/gtest.h>

namespace fakeservice {
namespace {

using namespace prylservices;
using A = ServiceProfileAction;
using Json = nlohmann::json;

// Requests the client would refuse to send go out as raw HTTPS, to see the service refuse them too.
class ServiceRulesTest : public ProfileClientEndToEndTest {
protected:
    // The defaults carry meaning: status 0 means that no response head arrived, and an empty code
    // means that the body named no error.
    struct Reply {
        int status = 0;
        std::string code;
    };

    // Performs one request and blocks until it completes. Without a bearer the Authorization
    // header is left out altogether rather than sent empty.
    Reply post(const Json& body, const std::optional<std::string>& bearer)
    {
        auto endpoint = fake.serverProfile().endpoint();
        prylnetwork::HTTPRequest request;
        request.url = endpoint.url();
        // Replaces the path alone, so the scheme, host and port of the running fake service stay
        // as they are.
        request.url.setPath(QStringLiteral("/quor/v3/account"));
        request.method = "POST";
        // Asking for the identity encoding keeps the body uncompressed, as the bytes are handed to
        // the JSON parser just as they arrive.
        request.headers = { { "Content-Type", "application/json" }, { "Accept", "application/json" },
            { "Accept-Encoding", "identity" }, { "X-Quor-Regions", "replacement-v1" } };
        if (bearer)
            request.headers.emplace_back("Authorization", "Bearer " + *bearer);
        auto text = body.dump();
        request.body.assign(text.begin(), text.end());
        Reply reply;
        std::string received;
        bool completed = false;
        // The handler writes into this function's locals by reference, which is why the wait for
        // completion takes place here as well.
        auto token = http->start(request, endpoint.tls(), [&](const prylnetwork::HTTPEvent& event) {
            if (const auto* response = std::get_if<prylnetwork::HTTPEvent::Response>(&event.value))
                reply.status = response->head.status();
            // A body may come in several pieces, so they are appended and parsed only after
            // completion.
            if (const auto* data = std::get_if<prylnetwork::HTTPEvent::Data>(&event.value))
                received.append(data->bytes.begin(), data->bytes.end());
            // Once set, the flag stays set, whatever event might follow.
            completed = completed || std::holds_alternative<prylnetwork::HTTPEvent::Completed>(event.value);
        });
        EXPECT_TRUE(testsupport::waitUntil([&] { return completed; }));
        // Parsing with exceptions turned off gives a discarded value for an empty or broken body.
        // That is not an object, so the code stays empty and the row fails on its comparison with
        // its name attached.
        auto document = Json::parse(received, nullptr, false);
        if (document.is_object() && document.contains("error"))
            reply.code = document["error"].get<std::string>();
        return reply;
    }
};

TEST_F(ServiceRulesTest, RefusesWhatTheClientWouldRefuseWithTheServiceCodes)
{
    auto ash = signedIn("ash_k");
    auto gary = signedIn("gary_o");
    auto red = create(*ash, "red");
    auto blue = create(*gary, "blue");
    // Friendship takes both steps, a request from one side and an acceptance from the other,
    // before the message rows can count on it.
    expect<ServiceFriendsSnapshot>(*ash, A::FriendRequest { red.id, "blue" });
    expect<ServiceFriendsSnapshot>(*gary, A::FriendAccept { blue.id, red.id });
    const auto bearer = ash->session()->token;

    auto signup
        = [](const std::string& login, const std::string& password, std::optional<std::string> email) {
              // Without an address the key is absent, which is a different request from one with a
              // null or empty address.
              Json body { { "action", "signup" }, { "login", login }, { "password", password } };
              if (email)
                  body["email"] = *email;
              return body;
          };
    auto message = [&](const std::string& text, const std::string& nonce) {
        return Json { { "action", "direct_message" }, { "profile", red.id }, { "friend", blue.id },
            { "text", text }, { "nonce", nonce } };
    };
    // Eleven characters take 22 bytes here. The refusal of this password and the acceptance of the
    // same one with "!" added show that the minimum of 12 is counted in characters, not bytes.
    std::string eleven;
    for (int index = 0; index < 11; ++index)
        eleven += "\u00e9"; // two bytes, one character
    // The name appears only in failure messages. An empty code marks a row that has to be
    // accepted.
    struct Case {
        std::string name;
        Json body;
        bool signedIn;
        int status;
        std::string code;
    };
    // Limits are tested from both sides: 24 letters pass and 25 do not, 280 characters pass and
    // 281 do not. The order matters too. The refused "misty" row precedes the accepted one, which
    // would fail if the first had claimed the name, and nonce "n-1" is refused several times
    // before the message that goes through with it.
    const std::vector<Case> cases {
        { "markup in an account name", signup("ash<k>", "a long password", {}), false, 400, "invalid_name" },
        { "a tag as an account name", signup("<b>", "a long password", {}), false, 400, "invalid_name" },
        { "an account name of two", signup("ab", "a long password", {}), false, 400, "invalid_name" },
        { "an account name of 25", signup(std::string(25, 'a'), "a long password", {}), false, 400,
            "invalid_name" },
        { "an account name starting with a dot", signup(".ash", "a long password", {}), false, 400,
            "invalid_name" },
        { "an account name of 24", signup(std::string(24, 'a'), "a long password", {}), false, 200, "" },
        { "a password of 11 characters in 22 bytes", signup("misty", eleven, {}), false, 400,
            "invalid_password" },
        { "a password of 12 characters", signup("misty", eleven + "!", {}), false, 200, "" },
        { "a password over 1,024 bytes", signup("brock", std::string(1025, 'p'), {}), false, 400,
            "invalid_password" },
        { "an e-mail without @", signup("brock", "a long password", "brock.example.org"), false, 400,
            "invalid_email" },
        { "an e-mail with a space", signup("brock", "a long password", "br ock@example.org"), false, 400,
            "invalid_email" },
        { "a taken account name in other letters", signup("ASH_K", "a long password", {}), false, 409,
            "name_unavailable" },
        { "a wrong password at sign-in",
            Json { { "action", "login" }, { "login", "ash_k" }, { "password", "not the password" } }, false,
            403, "invalid_password" },
        { "a recovery e-mail without a domain dot",
            Json { { "action", "request_email_verification" }, { "password", "a long password" },
                { "email", "ash@example" } },
            true, 400, "invalid_email" },
        { "a recovery e-mail with a wrong password",
            Json { { "action", "request_email_verification" }, { "password", "not the password" },
                { "email", "ash@example.org" } },
            true, 401, "email_password_rejected" },
        { "markup in a character name",
            Json { { "action", "create_profile" }, { "username", "<red>" }, { "region", "kanto" } }, true,
            400, "invalid_name" },
        { "a friend request to oneself",
            Json { { "action", "friend_request" }, { "profile", red.id }, { "username", "RED" } }, true, 409,
            "self_friend" },
        { "an empty message", message("", "n-1"), true, 400, "invalid_message" },
        { "a blank message", message(" \n ", "n-1"), true, 400, "invalid_message" },
        { "a message of 281 characters", message(std::string(281, 'a'), "n-1"), true, 400,
            "invalid_message" },
        { "a message with a control character", message("hi\u0007", "n-1"), true, 400, "invalid_message" },
        { "a message of 280 characters", message(std::string(280, 'a'), "n-1"), true, 200, "" },
        { "a message nonce with a space", message("hi", "n 1"), true, 400, "bad_request" },
        { "policies accepted at versions no longer current",
            Json { { "action", "accept_policies" }, { "terms", "an old version" },
                { "privacy", "an old version" }, { "eligibility", "us-adult" } },
            true, 409, "policy_review_changed" },
    };
    for (const auto& entry : cases) {
        // Puts the row's name on any failure below. The checks do not stop the loop, so one run
        // shows every row that is wrong.
        SCOPED_TRACE(entry.name);
        auto reply = post(entry.body, entry.signedIn ? std::optional(bearer) : std::nullopt);
        EXPECT_EQ(reply.status, entry.status);
        EXPECT_EQ(reply.code, entry.code);
    }
    // Nothing refused was kept.
    EXPECT_EQ(expect<ServiceProfileReply::Profiles>(*ash, A::Profiles {}).profiles.size(), 1u);
    // Of the message rows only the one with 280 characters was accepted, hence one message.
    EXPECT_EQ(expect<ServiceDirectMessages>(*ash, A::DirectMessages { red.id, blue.id }).messages.size(), 1u);
}

} // namespace
} // namespace fakeservice

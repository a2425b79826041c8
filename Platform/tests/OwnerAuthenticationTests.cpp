#include "Platform/OwnerAuthentication.hpp"
#include "Platform/tests/PasswordStack.hpp"

#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <security/pam_appl.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::OwnerAuthenticationError;
using platform::PamOwnerAuthentication;
using platform::PamOwnerSettings;

// PAM stacks written into a folder of the test's own, so no real password or system service is involved.
class PamOwnerTest : public testsupport::TemporaryFolderTest {
protected:
    PamOwnerSettings serviceWith(const std::string& stack)
    {
        std::ofstream(folder() / "tellurim-test") << stack;
        return PamOwnerSettings { "tellurim-test", "", folder().string() };
    }

    // The case of the error the check threw, or nothing when it succeeded.
    static std::optional<OwnerAuthenticationError::Case> outcomeOf(PamOwnerAuthentication& check)
    {
        try {
            EXPECT_TRUE(testsupport::runTask(check.authenticate()));
            return std::nullopt;
        } catch (const OwnerAuthenticationError& error) {
            return error.errorCase();
        }
    }
};

TEST_F(PamOwnerTest, TheServiceStackDecidesTheOutcome)
{
    struct Case {
        const char* stack;
        std::optional<OwnerAuthenticationError::Case> expected;
    };
    const std::vector<Case> cases {
        { "auth required pam_permit.so\n", std::nullopt },
        { "auth required pam_deny.so\n", OwnerAuthenticationError::Case::failed },
        { "auth required pam_permit.so\nauth required pam_deny.so\n",
            OwnerAuthenticationError::Case::failed },
        { "auth required pam_tellurim_no_such_module.so\n", OwnerAuthenticationError::Case::unavailable },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.stack);
        PamOwnerAuthentication check(serviceWith(entry.stack), {});
        EXPECT_EQ(outcomeOf(check), entry.expected);
    }
}

TEST_F(PamOwnerTest, AnInvalidatedCheckEndsCancelledEvenWhenTheStackWouldPermit)
{
    PamOwnerAuthentication check(serviceWith("auth required pam_permit.so\n"), {});
    check.invalidate();
    EXPECT_EQ(outcomeOf(check), OwnerAuthenticationError::Case::cancelled);
}

TEST_F(PamOwnerTest, AStackThatAsksForAPasswordTakesThePromptsAnswer)
{
    struct Case {
        const char* name;
        bool hasPrompt;
        std::optional<std::string> answer;
        std::optional<OwnerAuthenticationError::Case> expected;
    };
    const std::vector<Case> cases {
        { "the right password", true, "tellurim-secret", std::nullopt },
        { "a wrong password", true, "tellurim-guess", OwnerAuthenticationError::Case::failed },
        { "the person cancels", true, std::nullopt, OwnerAuthenticationError::Case::cancelled },
        { "nobody to ask", false, std::nullopt, OwnerAuthenticationError::Case::cancelled },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::vector<bool> echoes;
        platform::OwnerPrompt prompt;
        if (entry.hasPrompt)
            prompt = [&](const std::string&, bool echo) {
                echoes.push_back(echo);
                return entry.answer;
            };
        PamOwnerAuthentication check(
            platformtests::passwordCheckingService(folder(), "tellurim-secret"), prompt);
        EXPECT_EQ(outcomeOf(check), entry.expected);
        // One question, and a secret one.
        EXPECT_EQ(echoes, entry.hasPrompt ? std::vector<bool> { false } : std::vector<bool> {});
    }
}

// The service file the app ships (and tools/setup installs) hands the check to the system's own login
// stack, common-auth, which asks for the login password and refuses a wrong one: a file PAM could not use,
// or one that reached no stack, would end the check as unavailable.
TEST_F(PamOwnerTest, TheShippedServiceAsksTheSystemsLoginStack)
{
    std::filesystem::copy_file(TELLURIM_PAM_SERVICE_FILE, folder() / PamOwnerSettings {}.service);
    std::vector<bool> echoes;
    PamOwnerAuthentication check(
        PamOwnerSettings { .configDirectory = folder().string() }, [&](const std::string&, bool echo) {
            echoes.push_back(echo);
            return std::optional<std::string>("not the login password of tellurim's tests");
        });
    EXPECT_EQ(outcomeOf(check), OwnerAuthenticationError::Case::failed);
    EXPECT_EQ(echoes, std::vector<bool> { false });
}

TEST(OwnerAuthenticationErrorTest, EachCaseSaysWhatToDo)
{
    for (auto errorCase : { OwnerAuthenticationError::Case::cancelled, OwnerAuthenticationError::Case::failed,
             OwnerAuthenticationError::Case::unavailable })
        EXPECT_EQ(OwnerAuthenticationError(errorCase, PAM_AUTH_ERR).what(),
            std::string(OwnerAuthenticationError::message(errorCase)));
}

} // namespace

#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QProcess;

// A kill test's child process: this test executable run again for one test case, with its orders in a file
// that the environment names, and talking to what lives in the parent (the service fake).
namespace testsupport::killchild {

// In the child: its orders, or none when the executable runs as a parent.
std::optional<nlohmann::json> orders();

// In the parent: the test case `test` of this executable running as a child under `orders`, written to
// `file`. A child still running when this goes is killed.
class Child {
public:
    Child(const std::string& test, const nlohmann::json& orders, const std::filesystem::path& file);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running() const;
    // Waits, running the event loop for what the child talks to, until the child ends; whether it ended by
    // a signal. A child that outlives `deadline` is killed and fails the test, as does one that ends with a
    // failure.
    bool diedBySignal(std::chrono::seconds deadline = std::chrono::seconds(90));

private:
    std::string m_test;
    std::unique_ptr<QProcess> m_process;
};

// Runs the child and waits for its end, as `Child::diedBySignal` does.
bool diedBySignal(const std::string& test, const nlohmann::json& orders, const std::filesystem::path& file,
    std::chrono::seconds deadline = std::chrono::seconds(90));

} // namespace testsupport::killchild

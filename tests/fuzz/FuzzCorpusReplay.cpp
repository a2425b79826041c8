// Replays a seed corpus through one fuzz target, as `fuzzer -runs=0 <corpus>` does: the empty input first,
// then every file of the folder in name order. A seed that breaks the target ends the process (the target
// aborts, or a sanitizer stops it), after its name was printed.
#include "FuzzTargets.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

const FuzzTarget* findTarget(std::string_view name)
{
    const auto& targets = fuzzTargets();
    const auto found = std::ranges::find(targets, name, &FuzzTarget::name);
    return found == targets.end() ? nullptr : &*found;
}

// Runs one input from a buffer of exactly its size, as libFuzzer does, so that the address sanitizer
// catches a read past its end; an empty input still gets a valid pointer.
void runInput(const FuzzTarget& target, const std::vector<char>& input)
{
    const auto buffer = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(input.size(), 1));
    std::ranges::copy(input, buffer.get());
    target.testOneInput(buffer.get(), input.size());
}

std::vector<char> readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: FuzzCorpusReplay <target> <corpus folder>\n";
        return 2;
    }
    const FuzzTarget* target = findTarget(argv[1]);
    if (!target) {
        std::cerr << "No fuzz target is named " << argv[1] << "; the build has:\n";
        for (const FuzzTarget& each : fuzzTargets())
            std::cerr << "  " << each.name << '\n';
        return 2;
    }
    std::error_code error;
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(argv[2], error)) {
        if (entry.is_regular_file())
            seeds.push_back(entry.path());
    }
    if (error) {
        std::cerr << "The corpus folder " << argv[2] << " cannot be read: " << error.message() << '\n';
        return 2;
    }
    std::ranges::sort(seeds);

    runInput(*target, {});
    for (const auto& seed : seeds) {
        std::cerr << "Running " << seed.string() << '\n';
        runInput(*target, readFile(seed));
    }
    std::cout << target->name << ": " << seeds.size() << " seeds and the empty input ran clean\n";
    return 0;
}

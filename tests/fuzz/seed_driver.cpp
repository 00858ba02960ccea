// The fuzz target without libFuzzer: runs it over its seed corpus (no
// arguments), over given input files (to replay a crash found elsewhere),
// or writes the seeds into a folder for libFuzzer to start from.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace fs = std::filesystem;

namespace {

int runOne(const std::string& input) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> seeds = fuzzSeeds();
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        const fs::path folder = argv[2];
        fs::create_directories(folder);
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            std::ofstream out(folder / ("seed-" + std::to_string(i)), std::ios::binary | std::ios::trunc);
            out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
            if (!out) {
                std::cerr << "cannot write the seeds into " << folder << "\n";
                return 1;
            }
        }
        std::cout << seeds.size() << " seeds written to " << folder.string() << "\n";
        return 0;
    }
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            const fs::path path = argv[i];
            if (fs::is_directory(path)) {
                for (const auto& entry : fs::directory_iterator(path)) runOne(readWhole(entry.path()));
            } else {
                runOne(readWhole(path));
            }
            std::cout << "ran " << path.string() << "\n";
        }
        return 0;
    }
    for (const std::string& seed : seeds) runOne(seed);
    std::cout << seeds.size() << " seeds passed\n";
    return 0;
}

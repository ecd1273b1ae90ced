// Feeds arbitrary bytes to the plugin archive reader as a .tplugin file: unpacked into a fresh
// folder twice (the second time over the first copy, through its record). Whatever the bytes, nothing
// may appear outside that folder, no link may appear inside it, and no temporary folder may stay.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugins/unpacked_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace orvel::plugins;

// Small enough that a hostile archive costs milliseconds, not the run's whole budget.
constexpr UnpackLimits LIMITS{.max_bytes = 4u << 20, .max_entries = 2000};

// Never destroyed, so that it is still there for the clean-up at exit.
const fs::path& base() {
    static const fs::path* folder = [] {
        std::string name = (fs::temp_directory_path() / "orvel-archive-fuzz-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        // A run that ends normally (its time is up) takes its folder with it; one that found a fault
        // ends without this, and the folder stays beside the failing input for a look.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(base(), ec);
        });
        return new fs::path(name);
    }();
    return *folder;
}

void check_contents() {
    for (const auto& entry : fs::directory_iterator(base())) {
        const auto name = entry.path().filename();
        if (name != "p" && name != "p.tplugin") __builtin_trap();  // written outside its folder, or left over
    }
    std::error_code ec;
    if (!fs::exists(base() / "p", ec)) return;
    for (auto it = fs::recursive_directory_iterator(base() / "p"); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_symlink() || !(it->is_regular_file() || it->is_directory())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path archive = base() / "p.tplugin";
    std::ofstream(archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    (void)extract_plugin(archive, base() / "p", LIMITS);
    check_contents();
    (void)extract_plugin(archive, base() / "p", LIMITS);
    check_contents();
    std::error_code ec;
    fs::remove_all(base() / "p", ec);
    return 0;
}

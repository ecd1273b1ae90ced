#pragma once
// A temporary machine for self-update: a data folder, and an installed launcher (a folder holding a
// stand-in `orvel-launcher` script and the install marker) inside a writable programs folder. The
// stand-in records in its own folder that it was started, so a test sees which version the helper
// started again. Update packages are zips holding such a folder.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/endpoints.h"
#include "platform/timings.h"
#include "support/diagnostics_buffer.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"
#include "support/zip_builder.h"
#include "updater/install_target.h"
#include "updater/workspace.h"

namespace orvel::testing {

namespace fs = std::filesystem;

// A stand-in launcher: started, it writes "<tag>" into `started` beside itself.
inline std::string stand_in_script(const std::string& tag) {
    return "#!/bin/sh\nprintf '%s' '" + tag + "' > \"$(dirname \"$0\")/started\"\n";
}

// Writes an installed folder at `folder` whose stand-in answers `tag`.
inline void write_install(const fs::path& folder, const std::string& tag) {
    write_file(folder / updater::EXECUTABLE_NAME, stand_in_script(tag));
    fs::permissions(folder / updater::EXECUTABLE_NAME, fs::perms(0755));
    write_file(folder / updater::INSTALL_MARKER, "");
    write_file(folder / "VERSION", tag);
}

// A package holding the install folder `name` with a stand-in answering `tag`, and a nested data file.
inline ZipBuilder package_zip(const std::string& tag, const std::string& name = "Orvel Launcher") {
    ZipBuilder zip;
    zip.add_dir(name + "/");
    zip.add(name + "/" + updater::EXECUTABLE_NAME, stand_in_script(tag), ZipMethod::deflate, 0755);
    zip.add(name + "/" + updater::INSTALL_MARKER, "", ZipMethod::stored, 0644);
    zip.add(name + "/VERSION", tag, ZipMethod::stored, 0644);
    zip.add(name + "/share/readme.txt", "read me", ZipMethod::deflate, 0644);
    return zip;
}

// Waits until `done()` holds, for at most `limit`.
template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class UpdaterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data_dir);
        write_install(install, "old");
    }

    TempDir root;
    fs::path data_dir = root.path() / "data";
    // A space in both names: the helper gets them as arguments and must quote them.
    fs::path programs = root.path() / "Program Files";
    fs::path install = programs / "Orvel Launcher";
    fs::path executable = install / updater::EXECUTABLE_NAME;
    updater::UpdateSite site{data_dir, [this] { return Result<fs::path>(executable); }};
};

// The same machine with the maker's services on loopback: the update service under /svc and a
// package answering "new" at /pkg/update.zip.
class PackageHostFixture : public UpdaterFixture {
protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        zip_bytes = package_zip("new").bytes();
        server.serve("/pkg/update.zip", zip_bytes);
    }

    FakeHttpServer server;
    UpdateEndpoints endpoints{server.url("/svc")};
    Timings timings = production_timings();
    EventRecorder events;
    DiagnosticsBuffer log;
    std::string zip_bytes;
};

}  // namespace orvel::testing

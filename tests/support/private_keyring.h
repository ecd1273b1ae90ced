#pragma once
// A Secret Service of one test's own, which the test can take away and bring back while the code under
// test keeps running: a D-Bus session bus of its own, on which nothing is started on demand (so a
// stopped keyring is away, as on a desktop whose keyring daemon has quit), and a gnome-keyring-daemon
// on it, unlocked with a password, whose keyring file lies in a temporary folder: stop() ends the
// daemon, start() starts a new one, which finds the items the last one held.
//
// GLib keeps the first session bus connection a process makes, so the bus must be this process's
// first: ctest runs each case in a process of its own. Constructed in a process already connected to
// another bus, usable() is false and the case skips (or, with ORVEL_TEST_NO_SKIP set, fails).
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/process.h"
#include "support/temp_home.h"

namespace orvel::testing {

class PrivateKeyring {
public:
    // Starts the bus, points DBUS_SESSION_BUS_ADDRESS at it (restored afterwards) and starts the keyring.
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // Whether this process's session bus is this one (see above); why not, otherwise.
    bool usable() const { return !unusable_.has_value(); }
    const std::string& why_unusable() const { return *unusable_; }

    // Starts a keyring daemon and waits until it serves the Secret Service name; one running stays.
    void start();
    // Ends the daemon and waits until the name has no owner.
    void stop();

    const std::string& address() const { return address_; }

private:
    bool name_owned() const;
    bool wait_for_name(bool owned) const;

    TempDir root_;
    std::string address_;
    int bus_pid_ = 0;
    std::optional<std::string> saved_address_;
    std::optional<std::string> unusable_;
    std::unique_ptr<process::Child> daemon_;
    void* probe_ = nullptr;  // a connection of its own to the bus, for the name's owner (GDBusConnection)
};

}  // namespace orvel::testing

// Skips the case (fails it under ORVEL_TEST_NO_SKIP) when the keyring cannot serve this process.
#define ORVEL_NEED_PRIVATE_KEYRING(keyring)                                      \
    do {                                                                         \
        if (!(keyring).usable()) {                                               \
            if (std::getenv("ORVEL_TEST_NO_SKIP")) FAIL() << (keyring).why_unusable(); \
            GTEST_SKIP() << (keyring).why_unusable();                            \
        }                                                                        \
    } while (false)

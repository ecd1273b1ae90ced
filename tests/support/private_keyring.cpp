/*
 * Runs a D-Bus session bus and a keyring daemon for one test and tears both down again. The
 * constructor starts the bus first, puts its address in the environment, then lets GLib make its
 * shared session connection and compares server ids to see whether that connection reached this
 * bus. Only then is the keyring started. A second, separate connection asks the bus who owns the
 * Secret Service name, and both starting and stopping wait on that answer. All files lie in one
 * temporary folder, so a restarted daemon meets its predecessor's data.
 */
#include "support/private_keyring.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <gio/gio.h>
#include <sys/stat.h>

namespace orvel::testing {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* SECRET_SERVICE = "org.freedesktop.secrets";
// Bounds three separate waits: the bus launch, the daemon's exit and each wait for the name to
// change.
constexpr auto LIMIT = 20s;

// A session bus with no service folders: nothing is started when a name is asked for.
std::string bus_config(const fs::path& socket) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// The server's id in a bus address ("unix:path=...,guid=HEX").
std::string guid_of(const std::string& address) {
    // For "unix:path=/tmp/a/bus,guid=12ab" the result is "12ab": the 5 skips "guid=", and the
    // value runs to the next comma or the end. An address without an id gives an empty string.
    auto at = address.find("guid=");
    if (at == std::string::npos) return {};
    auto end = address.find(',', at);
    return address.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

}  // namespace

PrivateKeyring::PrivateKeyring() {
    write_file(root_.path() / "bus.conf", bus_config(root_.path() / "bus"));
    auto bus = process::run({"dbus-daemon", "--fork", "--config-file=" + (root_.path() / "bus.conf").string(),
                             "--print-address=1", "--print-pid=1"},
                            LIMIT);
    if (!bus || bus->exit_code != 0) throw std::runtime_error("dbus-daemon did not start: " + (bus ? bus->output : bus.error().message));
    // The daemon prints its address on the first line and its process id on the second, so the
    // text is split at the first newline.
    const std::string& out = bus->output;
    const auto newline = out.find('\n');
    address_ = out.substr(0, newline);
    bus_pid_ = std::atoi(out.c_str() + newline + 1);

    // The old value is kept before it is overwritten; an empty optional records that the variable
    // was not set, so the destructor unsets it again.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_address_ = old;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);

    GError* error = nullptr;
    // GLib reads the address from the environment when it first connects, so this must follow the
    // setenv above. If a shared connection exists already, that one comes back and the id check
    // below tells the two apart.
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session == nullptr) {
        unusable_ = std::string("no session bus: ") + error->message;
        g_error_free(error);
    } else {
        if (guid_of(address_) != g_dbus_connection_get_guid(session))
            unusable_ = "this process is connected to another session bus already (run the case alone, as ctest does)";
        else
            // Ending the bus at the end of the case must not end the process with it.
            g_dbus_connection_set_exit_on_close(session, FALSE);
        // Drops only this reference; GLib's shared connection is used by other code in the process
        // too.
        g_object_unref(session);
    }
    // Opened by address rather than through the shared connection, so it reaches this bus even
    // when the process is tied to another one.
    probe_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (probe_ == nullptr) throw std::runtime_error("cannot connect to the test's own bus");
    if (usable()) start();
}

PrivateKeyring::~PrivateKeyring() {
    // The daemon goes first, because waiting for its name to vanish needs both the probe
    // connection and a running bus.
    stop();
    if (probe_ != nullptr) {
        g_dbus_connection_close_sync(static_cast<GDBusConnection*>(probe_), nullptr, nullptr);
        g_object_unref(probe_);
    }
    // A pid of 0 would signal the whole process group, the test included, and 1 is init.
    if (bus_pid_ > 1) ::kill(bus_pid_, SIGTERM);
    if (saved_address_) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_address_->c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

// Asks the bus itself, with a 5000 ms timeout. A call that fails counts as "no owner".
bool PrivateKeyring::name_owned() const {
    GVariant* reply = g_dbus_connection_call_sync(
        static_cast<GDBusConnection*>(probe_), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", SECRET_SERVICE), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (reply == nullptr) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

// Polls every 20 ms until ownership equals `owned`, and gives false once LIMIT has passed.
bool PrivateKeyring::wait_for_name(bool owned) const {
    for (auto deadline = std::chrono::steady_clock::now() + LIMIT; std::chrono::steady_clock::now() < deadline;) {
        if (name_owned() == owned) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

void PrivateKeyring::start() {
    if (daemon_) return;
    // The same folder serves every start, which is how stored items survive a stop() and start().
    const fs::path home = root_.path() / "keyring-home";
    fs::create_directories(home / "data");
    fs::create_directories(home / "run");
    ::chmod((home / "run").c_str(), 0700);
    // The password must stay the same between starts, or a new daemon could not unlock the keyring
    // made earlier. The shell below replaces itself through exec, so the child held here is the
    // daemon and terminate() reaches it directly.
    write_file(root_.path() / "password", "test-keyring-password");
    // The password comes on standard input: the daemon unlocks its login keyring with it, or makes one.
    auto daemon = process::spawn(
        {"sh", "-c", "exec gnome-keyring-daemon --foreground --components=secrets --unlock < \"$0\"",
         (root_.path() / "password").string()},
        {.extra_env = {{"HOME", home.string()},
                       {"XDG_DATA_HOME", (home / "data").string()},
                       {"XDG_RUNTIME_DIR", (home / "run").string()},
                       {"DBUS_SESSION_BUS_ADDRESS", address_}},
         .stdout_file = root_.path() / "keyring.log"});
    if (!daemon) throw std::runtime_error("gnome-keyring-daemon did not start: " + daemon.error().message);
    daemon_ = std::move(*daemon);
    // A running process is not enough: clients find the service by its bus name, so start()
    // returns only once that is taken.
    if (!wait_for_name(true))
        throw std::runtime_error("the keyring never took the Secret Service name: " + read_file(root_.path() / "keyring.log"));
}

void PrivateKeyring::stop() {
    if (!daemon_) return;
    daemon_->terminate();
    (void)daemon_->wait_for(LIMIT);
    // Clearing the handle lets a later start() launch a new daemon instead of returning early.
    daemon_.reset();
    (void)wait_for_name(false);
}

}  // namespace orvel::testing

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "platform/credentials.h"
#include "platform/process.h"
#include "support/private_keyring.h"
#include "support/temp_home.h"

namespace orvel {
namespace {

using Found = std::optional<std::string>;

// The value a read found, or a failure of the test when the read itself failed.
Found found(const Result<Found>& read) {
    if (!read) {
        ADD_FAILURE() << read.error().message;
        return std::nullopt;
    }
    return *read;
}

TEST(MemoryCredentials, StoresReplacesRemovesAndFailsOnDemand) {
    MemoryCredentialStore store;
    EXPECT_EQ(found(store.read("ms_refresh_token")), Found());
    ASSERT_TRUE(store.store("ms_refresh_token", "one"));
    ASSERT_TRUE(store.store("ms_refresh_token", "two"));
    EXPECT_EQ(found(store.read("ms_refresh_token")), Found("two"));
    ASSERT_TRUE(store.remove("ms_refresh_token"));
    ASSERT_TRUE(store.remove("ms_refresh_token"));  // absent is no error
    EXPECT_TRUE(store.items().empty());

    store.fail_writes = true;
    EXPECT_FALSE(store.store("a", "b"));
    EXPECT_FALSE(store.remove("a"));
    EXPECT_TRUE(store.items().empty());
    store.fail_writes = false;
    ASSERT_TRUE(store.store("a", "b"));
    store.fail_reads = true;
    EXPECT_FALSE(store.read("a"));

    auto shared = memory_credential_store();
    ASSERT_TRUE(shared->store("k", "v"));
    EXPECT_EQ(found(shared->read("k")), Found("v"));
    EXPECT_EQ(found(memory_credential_store()->read("k")), Found()) << "each store is its own";
}

// What the bus says when there is no Secret Service (seen: no bus socket, no bus and no display to
// start one, nobody to own the name) makes the store absent; a service that is there but stays silent
// or answers with its own error is a failure, which start-up must not take for "no secret stored".
struct AbsentCase {
    const char* name;
    GQuark domain;
    int code;
    bool absent;
};

class SecretServiceAbsent : public ::testing::TestWithParam<AbsentCase> {};

TEST_P(SecretServiceAbsent, Classifies) {
    EXPECT_EQ(secret_service_absent(GetParam().domain, GetParam().code), GetParam().absent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecretServiceAbsent,
    ::testing::Values(AbsentCase{"no_bus_socket", G_IO_ERROR, G_IO_ERROR_NOT_FOUND, true},
                      AbsentCase{"bus_cannot_autolaunch", G_IO_ERROR, G_IO_ERROR_FAILED, true},
                      AbsentCase{"bus_refuses_connection", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
                      AbsentCase{"service_unknown", G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, true},
                      AbsentCase{"name_without_owner", G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, true},
                      AbsentCase{"service_cannot_start", G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_EXEC_FAILED, true},
                      AbsentCase{"call_timed_out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, false},
                      AbsentCase{"no_reply", G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, false},
                      AbsentCase{"bus_timeout", G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT, false},
                      AbsentCase{"service_failed", G_DBUS_ERROR, G_DBUS_ERROR_FAILED, false},
                      AbsentCase{"access_denied", G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, false},
                      AbsentCase{"service_own_error", G_IO_ERROR, G_IO_ERROR_DBUS_ERROR, false},
                      AbsentCase{"cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, false},
                      AbsentCase{"locked_or_other_secret_error", SECRET_ERROR, SECRET_ERROR_IS_LOCKED, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The real Secret Service; CI runs the tests inside a D-Bus session with an unlocked keyring.
TEST(SystemCredentials, RoundTripThroughTheKeyring) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no D-Bus session bus";
    auto store = system_credential_store();
    std::string account = "orvel_test_" + std::to_string(std::random_device{}());
    // Run outside CI this is the developer's own keyring: the item goes even when a check stops early.
    struct RemoveAtEnd {
        CredentialStore& store;
        const std::string& account;
        ~RemoveAtEnd() { (void)store.remove(account); }
    } remove_at_end{*store, account};
    EXPECT_EQ(found(store->read(account)), Found());
    auto stored = store->store(account, "s3cret 值");
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(found(store->read(account)), Found("s3cret 值"));
    // Other tools find the item by the service and account attributes.
    auto lookup = process::run({"secret-tool", "lookup", "service", CREDENTIAL_SERVICE, "account", account},
                               std::chrono::seconds(60));
    if (lookup) {
        EXPECT_EQ(lookup->output, "s3cret 值");
    } else {
        std::fprintf(stderr, "secret-tool not usable here: %s\n", lookup.error().message.c_str());
    }
    ASSERT_TRUE(store->store(account, "replaced"));
    EXPECT_EQ(found(store->read(account)), Found("replaced"));
    ASSERT_TRUE(store->store(account, ""));  // an empty secret removes the item
    EXPECT_EQ(found(store->read(account)), Found());
    ASSERT_TRUE(store->store(account, "again"));
    ASSERT_TRUE(store->remove(account));
    EXPECT_EQ(found(store->read(account)), Found());
    EXPECT_TRUE(store->remove(account));
}

// A keyring that quits while the launcher runs and is started again: the store's session with the one
// that quit is gone, and every call through it would go to a name nobody owns any more (a read finding
// nothing, a deletion reporting no store while the item stays) or fail ("The session wrapping the
// secret does not exist"). The store opens a new session and is heard again.
TEST(SystemCredentials, AKeyringThatQuitAndCameBackIsReachedAgain) {
    testing::PrivateKeyring keyring;
    ORVEL_NEED_PRIVATE_KEYRING(keyring);
    auto store = system_credential_store();
    ASSERT_TRUE(store->store("ai_api_key", "first"));
    ASSERT_EQ(found(store->read("ai_api_key")), Found("first"));

    keyring.stop();
    auto away = store->remove_reporting("ai_api_key");
    ASSERT_TRUE(away) << away.error().message;
    EXPECT_EQ(*away, Removal::no_store);
    auto refused = store->store("ai_api_key", "second");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message.rfind("无法写入系统凭据存储: ", 0), 0u) << refused.error().message;

    keyring.start();
    EXPECT_EQ(found(store->read("ai_api_key")), Found("first")) << "the item the keyring kept";
    auto removed = store->remove_reporting("ai_api_key");
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(*removed, Removal::reached);
    EXPECT_EQ(found(store->read("ai_api_key")), Found());

    keyring.stop();
    keyring.start();
    auto stored = store->store("ai_api_key", "third");
    ASSERT_TRUE(stored) << stored.error().message;
    keyring.stop();
    keyring.start();
    EXPECT_EQ(found(store->read("ai_api_key")), Found("third"));
}

// Without any Secret Service: nothing is found, removals succeed, a store fails and nothing is kept
// anywhere else. Run in a fresh process, since GLib keeps the first bus connection it makes.
TEST(SystemCredentialsDeathTest, WithoutASecretServiceNeverFallsBackToPlaintext) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvel-bus", 1);
            ::unsetenv("DISPLAY");
            int code = [] {
                // A fallback file would land below HOME or the data folder; both point into an empty one.
                testing::TempHome home;
                for (const auto& [name, value] : home.variables()) ::setenv(name.c_str(), value.c_str(), 1);
                auto store = system_credential_store();
                auto read = store->read("ms_refresh_token");
                if (!read || read->has_value()) return 2;
                if (!store->remove("ms_refresh_token")) return 3;
                auto stored = store->store("ms_refresh_token", "secret");
                if (stored) return 4;
                if (stored.error().message.rfind("无法写入系统凭据存储: ", 0) != 0) return 5;
                if (!store->store("ms_refresh_token", "")) return 6;
                for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
                    if (entry.is_regular_file()) return 7;
                return 0;
            }();
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvel

#include "platform/credentials.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

namespace orvel {

namespace {

const SecretSchema* credential_schema() {
    static const SecretSchema SCHEMA = {
        "com.quendry.orvel.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &SCHEMA;
}

bool service_missing(const GError* error) { return secret_service_absent(error->domain, error->code); }

std::string take_message(GError* error) {
    std::string text = error->message != nullptr ? error->message : "";
    g_error_free(error);
    return text;
}

// A failure that a session with a keyring that has since quit gives: libsecret keeps one service
// object, bound to the daemon that answered first, and a daemon started in its place knows neither
// that daemon's name (calls to it find no owner) nor its session ("The session wrapping the secret
// does not exist", the service's own error).
bool session_may_be_stale(const GError* error) {
    return service_missing(error) || (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_DBUS_ERROR) ||
           (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT);
}

// The item's attributes, for one call.
struct ItemAttributes {
    GHashTable* table;
    explicit ItemAttributes(const std::string& account)
        : table(secret_attributes_build(credential_schema(), "service", CREDENTIAL_SERVICE, "account", account.c_str(),
                                        nullptr)) {}
    ~ItemAttributes() { g_hash_table_unref(table); }
    ItemAttributes(const ItemAttributes&) = delete;
    ItemAttributes& operator=(const ItemAttributes&) = delete;
};

// One call on libsecret's shared service, through a reference of our own for the call's length
// (libsecret's one-line password calls leak what they allocated for the service once it is dropped).
// `call` takes the service and the error slot and answers the call's value; when no service can be
// had, the value is its empty one and the error says why.
template <class Call>
auto on_service(Call& call, GError** error) {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error);
    if (service == nullptr) return decltype(call(service, error)){};
    auto value = call(service, error);
    g_object_unref(service);
    return value;
}

// Makes the call; when it fails as a stale session does, the shared service is dropped, so that the
// next call opens a new session with whoever serves the name now, and the call is made once more.
template <class Call>
auto with_fresh_session(Call call, GError** error) {
    auto value = on_service(call, error);
    if (*error == nullptr || !session_may_be_stale(*error)) return value;
    g_clear_error(error);
    secret_service_disconnect();
    return on_service(call, error);
}

class SecretServiceStore final : public CredentialStore {
public:
    Result<std::optional<std::string>> read(const std::string& account) override {
        return read_reporting(account).map([](Lookup found) { return std::move(found.value); });
    }

    Result<Lookup> read_reporting(const std::string& account) override {
        GError* error = nullptr;
        const ItemAttributes attributes(account);
        SecretValue* value = with_fresh_session(
            [&](SecretService* service, GError** slot) {
                return secret_service_lookup_sync(service, credential_schema(), attributes.table, nullptr, slot);
            },
            &error);
        if (error != nullptr) {
            if (service_missing(error)) {
                g_error_free(error);
                return Lookup{std::nullopt, Reach::no_store};
            }
            return fail(fmt::format("无法读取系统凭据存储: {}", take_message(error)));
        }
        if (value == nullptr) return Lookup{};
        // What another program stored as anything but text is no secret of ours.
        const gchar* text = secret_value_get_text(value);
        std::optional<std::string> secret = text != nullptr ? std::optional<std::string>(text) : std::nullopt;
        secret_value_unref(value);
        return Lookup{std::move(secret), Reach::reached};
    }

    Result<void> store(const std::string& account, const std::string& secret) override {
        if (secret.empty()) return remove(account);
        GError* error = nullptr;
        const ItemAttributes attributes(account);
        const std::string label = fmt::format("Orvel Launcher: {}", account);
        SecretValue* value = secret_value_new(secret.c_str(), -1, "text/plain");
        gboolean stored = with_fresh_session(
            [&](SecretService* service, GError** slot) {
                return secret_service_store_sync(service, credential_schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                 label.c_str(), value, nullptr, slot);
            },
            &error);
        secret_value_unref(value);
        if (error != nullptr) return fail(fmt::format("无法写入系统凭据存储: {}", take_message(error)));
        if (!stored) return fail("无法写入系统凭据存储: 系统凭据服务拒绝了写入");
        return {};
    }

    Result<void> remove(const std::string& account) override {
        return remove_reporting(account).map([](Removal) {});
    }

    Result<Removal> remove_reporting(const std::string& account) override {
        GError* error = nullptr;
        const ItemAttributes attributes(account);
        with_fresh_session(
            [&](SecretService* service, GError** slot) {
                return secret_service_clear_sync(service, credential_schema(), attributes.table, nullptr, slot);
            },
            &error);
        if (error != nullptr) {
            if (service_missing(error)) {
                g_error_free(error);
                return Removal::no_store;
            }
            return fail(fmt::format("无法删除系统凭据: {}", take_message(error)));
        }
        return Removal::reached;
    }
};

}  // namespace

// No session bus, or nobody owns (or can start) the Secret Service name on it: the store is absent
// rather than broken. A service that is there but did not answer in time, or answered with an error of
// its own, is a failure: taken for "absent", a read would let a later write delete a secret it never
// saw, and a delete would be reported done while the item stays.
bool secret_service_absent(std::uint32_t domain, int code) {
    if (domain == G_DBUS_ERROR) {
        switch (code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_UNKNOWN_METHOD:  // the name is owned by something that is no Secret Service
            case G_DBUS_ERROR_UNKNOWN_OBJECT:
            case G_DBUS_ERROR_UNKNOWN_INTERFACE:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:  // the bus could not start one
            case G_DBUS_ERROR_SPAWN_FORK_FAILED:
            case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
            case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
            case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
            case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
            case G_DBUS_ERROR_SPAWN_FILE_INVALID:
                return true;
            default:
                return false;  // a timeout, a refusal, or the service's own failure
        }
    }
    // Errors of the bus connection itself; a remote error arrives as G_IO_ERROR_DBUS_ERROR.
    if (domain == G_IO_ERROR)
        return code != G_IO_ERROR_CANCELLED && code != G_IO_ERROR_TIMED_OUT && code != G_IO_ERROR_DBUS_ERROR;
    return false;
}

Result<std::optional<std::string>> MemoryCredentialStore::read(const std::string& account) {
    if (fail_reads) return fail("无法读取系统凭据存储: 存储不可用");
    if (absent) return std::optional<std::string>();
    std::lock_guard lock(mutex_);
    auto it = items_.find(account);
    if (it == items_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

Result<Lookup> MemoryCredentialStore::read_reporting(const std::string& account) {
    if (!fail_reads && absent) return Lookup{std::nullopt, Reach::no_store};
    return read(account).map([](std::optional<std::string> value) { return Lookup{std::move(value), Reach::reached}; });
}

Result<void> MemoryCredentialStore::store(const std::string& account, const std::string& secret) {
    if (fail_writes) return fail("无法写入系统凭据存储: 存储不可用");
    if (absent) {
        if (secret.empty()) return {};
        return fail("无法写入系统凭据存储: The name org.freedesktop.secrets was not provided by any .service files");
    }
    std::lock_guard lock(mutex_);
    if (secret.empty()) {
        items_.erase(account);
    } else {
        items_[account] = secret;
    }
    return {};
}

Result<void> MemoryCredentialStore::remove(const std::string& account) {
    return remove_reporting(account).map([](Removal) {});
}

Result<Removal> MemoryCredentialStore::remove_reporting(const std::string& account) {
    if (fail_writes) return fail("无法删除系统凭据: 存储不可用");
    if (absent) return Removal::no_store;
    std::lock_guard lock(mutex_);
    items_.erase(account);
    return Removal::reached;
}

std::map<std::string, std::string> MemoryCredentialStore::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::shared_ptr<CredentialStore> system_credential_store() {
    static auto store = std::make_shared<SecretServiceStore>();
    return store;
}

std::shared_ptr<CredentialStore> memory_credential_store() { return std::make_shared<MemoryCredentialStore>(); }

}  // namespace orvel

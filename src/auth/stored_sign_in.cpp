#include "auth/stored_sign_in.h"

#include <fmt/format.h>

#include "auth/minecraft_chain.h"
#include "auth/token_service.h"
#include "platform/fs.h"
#include "platform/json.h"
#include "platform/runtime.h"

namespace orvel::auth {

namespace {

// What a sign-in write changes, to compare and to put back.
struct SignInFields {
    std::optional<std::string> refresh_token, access_token, uuid, name;
    std::string username;
    bool operator==(const SignInFields&) const = default;
};

SignInFields fields_of(const AppConfig& c) {
    return {c.ms_refresh_token, c.ms_access_token, c.ms_uuid, c.ms_username, c.username};
}

void assign(AppConfig& c, const SignInFields& f) {
    c.ms_refresh_token = f.refresh_token;
    c.ms_access_token = f.access_token;
    c.ms_uuid = f.uuid;
    c.ms_username = f.name;
    c.username = f.username;
}

bool present(const std::optional<std::string>& value) { return value && !value->empty(); }

std::vector<std::string> token_keys() { return {SIGN_IN_TOKEN_KEYS.begin(), SIGN_IN_TOKEN_KEYS.end()}; }

}  // namespace

StoredTokens stored_tokens(const AppConfig& c) { return {c.ms_refresh_token, c.ms_access_token}; }

Result<Persisted> persist_sign_in(AppState& state, const CompletedSignIn& sign_in,
                                  const std::optional<StoredTokens>& only_if_still) {
    auto superseded = [&](const AppConfig& c) { return only_if_still && stored_tokens(c) != *only_if_still; };
    // Checked first so that a refresh overtaken by a sign-out does not even rewrite the file.
    if (superseded(state.config())) return Persisted::superseded;

    bool applied = false;
    SignInFields before, after;
    auto written = state.update_config([&](AppConfig& c) {
        if (superseded(c)) return;
        before = fields_of(c);
        if (sign_in.refresh_token) c.ms_refresh_token = sign_in.refresh_token;
        c.ms_access_token = sign_in.access_token;
        c.ms_uuid = sign_in.profile.id;
        c.ms_username = sign_in.profile.name;
        c.username = sign_in.profile.name;
        after = fields_of(c);
        applied = true;
    });
    if (!applied) return Persisted::superseded;
    if (!written) {
        // Unless something else changed the sign-in meanwhile; the outcome of this write is the old
        // record's, which the store and the file already hold.
        (void)state.update_config([&](AppConfig& c) {
            if (fields_of(c) == after) assign(c, before);
        });
        return tl::unexpected(written.error());
    }
    return Persisted::stored;
}

void move_file_tokens_to_store(AppState& state) {
    auto text = files::read_text(state.config_path());
    if (!text) return;
    auto doc = parse_json(*text);
    if (!doc || !doc->is_object()) return;
    if (!doc->contains("ms_refresh_token") && !doc->contains("ms_access_token")) return;
    (void)state.update_config([](AppConfig&) {});
}

void finish_sign_out(AppState& state, Diagnostics& diagnostics) {
    const AppConfig c = state.config();
    if (c.ms_uuid || c.ms_refresh_token || c.ms_access_token) return;
    bool left = false;
    for (const auto& key : token_keys()) {
        auto item = state.credentials().read(key);
        left = left || (item && item->has_value());
    }
    if (!left) return;
    // A settling write: it brings the items in line with the record, which holds no token now, or
    // the tokens of a sign-in that finished in the meantime.
    auto unreached = state.update_config_settling([](AppConfig&) {}, token_keys());
    if (unreached && unreached->empty())
        diagnostics.say_line("已删除系统凭据存储中不属于已登录账号的微软账号令牌");
}

void startup_refresh(AppState& state, const AccountSetup& setup, Diagnostics& diagnostics) {
    finish_sign_out(state, diagnostics);
    move_file_tokens_to_store(state);
    const StoredTokens started_from = stored_tokens(state.config());
    const auto& refresh_token = started_from.refresh_token;
    if (!present(refresh_token)) return;
    auto services = connect(setup);
    if (!services) return;
    auto tokens = refresh_access_token(*services, *refresh_token);
    if (!tokens) return;
    auto chain = ms_token_to_mc_profile(*services, tokens->access_token);
    if (!chain) return;
    CompletedSignIn renewed{tokens->refresh_token.value_or(*refresh_token), std::move(chain->second.access_token),
                            std::move(chain->first)};
    (void)persist_sign_in(state, renewed, started_from);
}

void start_background_refresh(AppState& state, const Endpoints& endpoints, const Timings& timings,
                              std::string client_id, Diagnostics& diagnostics) {
    runtime::spawn([&state, &endpoints, &timings, client_id = std::move(client_id), &diagnostics] {
        startup_refresh(state, AccountSetup{endpoints, timings, client_id}, diagnostics);
    });
}

Result<AuthResult> check_auth_status(AppState& state, const AccountSetup& setup) {
    const AppConfig stored = state.config();
    auto signed_out = [] {
        AuthResult r;
        r.message = "未登录";
        return r;
    };
    if (!present(stored.ms_refresh_token) || !stored.ms_username || !stored.ms_uuid) return signed_out();
    auto kept = [&](std::string message) {
        AuthResult r;
        r.success = true;
        r.uuid = stored.ms_uuid;
        r.username = stored.ms_username;
        r.message = std::move(message);
        return r;
    };

    ORVEL_TRY(services, connect(setup));
    auto tokens = refresh_access_token(services, *stored.ms_refresh_token);
    if (!tokens) return kept("Token 可能已过期，请重新登录");
    auto chain = ms_token_to_mc_profile(services, tokens->access_token);
    if (!chain) return kept(fmt::format("Token 刷新成功但获取玩家信息失败: {}", chain.error().message));

    CompletedSignIn renewed{tokens->refresh_token.value_or(*stored.ms_refresh_token),
                            std::move(chain->second.access_token), chain->first};
    ORVEL_TRY(persisted, persist_sign_in(state, renewed, stored_tokens(stored)));
    AuthResult r;
    if (persisted == Persisted::superseded) {
        // A sign-out or another sign-in finished while this one was renewed: report what is stored now.
        const AppConfig now = state.config();
        if (!present(now.ms_refresh_token) || !now.ms_username || !now.ms_uuid) return signed_out();
        r.success = true;
        r.uuid = now.ms_uuid;
        r.username = now.ms_username;
        return r;
    }
    r.success = true;
    r.uuid = chain->first.id;
    r.username = chain->first.name;
    return r;
}

Result<void> logout(AppState& state, Diagnostics& diagnostics) {
    // Both items go even when the store could not be read at start-up and the record never knew them.
    ORVEL_TRY(unreached, state.update_config_settling(
                             [](AppConfig& c) {
                                 c.ms_refresh_token.reset();
                                 c.ms_access_token.reset();
                                 c.ms_uuid.reset();
                                 c.ms_username.reset();
                             },
                             token_keys()));
    if (!unreached.empty())
        diagnostics.say_line("退出登录时无法连接系统凭据服务，微软账号令牌未能删除，将在下次启动时删除");
    return {};
}

}  // namespace orvel::auth

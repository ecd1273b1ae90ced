#pragma once
// The stored sign-in: the settings record's ms_refresh_token, ms_access_token (both kept in the
// credential store, never in the settings file), ms_uuid and ms_username. Only this subsystem changes
// them, always through AppState::update_config; nothing here writes to standard error but the two
// lines of a sign-out the credential store could not take part in, and no text carries a token.
#include <optional>
#include <string>

#include "auth/account_client.h"
#include "auth/auth_result.h"
#include "auth/service_records.h"
#include "core/app_state.h"
#include "platform/diagnostics.h"
#include "platform/endpoints.h"
#include "platform/result.h"
#include "platform/timings.h"

namespace orvel::auth {

// A sign-in the account chain has just completed.
struct CompletedSignIn {
    std::optional<std::string> refresh_token;  // the token reply's; none: the stored one stays
    std::string access_token;                  // the Minecraft access token
    MinecraftProfile profile;
};

enum class Persisted { stored, superseded };

// The two stored tokens a refresh started from. The refresh token alone does not tell sign-ins apart:
// a sign-in whose token reply has none keeps the stored one, but its game token is always new.
struct StoredTokens {
    std::optional<std::string> refresh_token, access_token;
    bool operator==(const StoredTokens&) const = default;
};
StoredTokens stored_tokens(const AppConfig& config);

// Sets the four fields and the player name (`username` := the profile's name) and writes the record:
// the tokens into the credential store, then the settings file. With `only_if_still`, nothing changes
// unless the stored tokens are still those, so a sign-out or another sign-in that finished meanwhile
// wins (Persisted::superseded). When the store or the file refuses, the previous
// sign-in is put back in memory too (it was never replaced where it is kept) and the failure's own
// text is returned: a record holding tokens the store refused would make every later settings save
// fail on them.
Result<Persisted> persist_sign_in(AppState& state, const CompletedSignIn& sign_in,
                                  const std::optional<StoredTokens>& only_if_still = std::nullopt);

// The start-up work, run once per process on a runtime task: finishes a sign-out that could not reach
// the credential store, moves tokens an older settings file still holds into the store (by rewriting
// the file through the normal write path), then renews a stored sign-in. Every failure ends it
// silently and leaves the stored sign-in as it was.
void startup_refresh(AppState& state, const AccountSetup& setup, Diagnostics& diagnostics);
// Starts startup_refresh as a detached runtime task; `endpoints` and `timings` must outlive it.
void start_background_refresh(AppState& state, const Endpoints& endpoints, const Timings& timings,
                              std::string client_id, Diagnostics& diagnostics);

// A sign-out made while there was no Secret Service could not delete the token items, which are back
// with the service. The settings, which name no account since, decide: the items are removed (and
// were never taken into the record, see load_settings), and `diagnostics` says so.
void finish_sign_out(AppState& state, Diagnostics& diagnostics);

// Rewrites the settings file when it still holds a Microsoft token (an older version wrote them
// there): the normal write path puts the tokens into the credential store and leaves them out of the
// file. A failure leaves the file as it is.
void move_file_tokens_to_store(AppState& state);

// Renews the stored sign-in on demand and reports it.
Result<AuthResult> check_auth_status(AppState& state, const AccountSetup& setup);

// Clears the four fields (the player name and a pending device-code sign-in stay) and writes the
// record, removing both token items from the credential store even when its start-up read failed;
// the first failure is returned with the record in memory already cleared. Without a Secret Service
// the items cannot be removed: the settings file, which no longer names the account, records the
// sign-out, `diagnostics` says so, and the next start finishes it (finish_sign_out).
Result<void> logout(AppState& state, Diagnostics& diagnostics);

}  // namespace orvel::auth

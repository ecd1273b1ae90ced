#include "auth/device_sign_in.h"

#include <future>
#include <limits>
#include <mutex>
#include <variant>

#include "auth/minecraft_chain.h"
#include "auth/stored_sign_in.h"
#include "auth/token_service.h"
#include "platform/text.h"
#include "platform/runtime.h"
#include "platform/url.h"

namespace orvel::auth {

namespace {

using Clock = std::chrono::steady_clock;

// now + seconds, or the latest representable instant when that lies beyond it.
Clock::time_point expiry_after(std::uint64_t seconds) {
    const auto now = Clock::now();
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
    if (seconds >= static_cast<std::uint64_t>(room)) return Clock::time_point::max();
    return now + std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

}  // namespace

std::shared_ptr<DeviceCodeState> PendingSignIn::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void PendingSignIn::clear_if_still(const std::shared_ptr<DeviceCodeState>& polled) {
    std::lock_guard lock(mutex_);
    if (current_.get() == polled.get()) current_.reset();
}

bool is_https_address(const std::string& address) {
    for (char ch : address) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f) return false;
    }
    if (!url::is_https(address)) return false;
    // A host after an empty user ("https://@host") is no address the service sends.
    return address[8] != '@';
}

Result<AuthResult> start_device_auth(PendingSignIn& pending, Opener& opener, std::chrono::milliseconds opener_limit,
                                     const AccountSetup& setup) {
    ORVEL_TRY(services, connect(setup));
    ORVEL_TRY(code, request_device_code(services));
    std::future<void> opened;
    auto next = std::make_shared<DeviceCodeState>(DeviceCodeState{code.device_code, expiry_after(code.expires_in)});
    pending.replace(std::move(next), [&] {
        // Started under the lock but carried out on the blocking pool, so a desktop that does not
        // answer holds neither the lock nor, beyond the opener's limit, this command. Its outcome
        // changes nothing.
        if (is_https_address(code.verification_uri)) {
            auto done = std::make_shared<std::promise<void>>();
            opened = done->get_future();
            runtime::spawn_blocking([&opener, done, uri = code.verification_uri] {
                (void)opener.open(uri);
                done->set_value();
            });
        }
    });
    if (opened.valid()) opened.wait_for(opener_limit);
    AuthResult r;
    r.user_code = std::move(code.user_code);
    r.verification_uri = std::move(code.verification_uri);
    r.message = "请在浏览器中输入代码";
    return r;
}

Result<AuthResult> poll_device_auth(AppState& state, PendingSignIn& pending, const AccountSetup& setup) {
    auto polled = pending.current();
    if (!polled) return fail("没有进行中的认证流程");
    // Strictly later: the instant itself is still valid. The pending sign-in stays, so every later
    // poll answers the same until a new start replaces it.
    if (Clock::now() > polled->expires_at) return fail("设备代码已过期，请重新登录");

    ORVEL_TRY(services, connect(setup));
    auto outcome = poll_for_token(services, polled->device_code);
    if (!outcome) {
        pending.clear_if_still(polled);
        return tl::unexpected(outcome.error());
    }
    if (std::holds_alternative<StillPending>(*outcome)) {
        AuthResult r;
        r.message = "等待用户授权...";
        return r;
    }
    auto tokens = std::get<TokenResponse>(std::move(*outcome));
    auto chain = ms_token_to_mc_profile(services, tokens.access_token);
    if (!chain) {
        pending.clear_if_still(polled);
        return tl::unexpected(chain.error());
    }

    CompletedSignIn sign_in{std::move(tokens.refresh_token), std::move(chain->second.access_token), chain->first};
    // A failed write keeps the pending sign-in, so the page may poll again.
    ORVEL_CHECK(persist_sign_in(state, sign_in));
    pending.clear_if_still(polled);

    AuthResult r;
    r.success = true;
    r.uuid = chain->first.id;
    r.username = chain->first.name;
    r.message = "登录成功";
    return r;
}

}  // namespace orvel::auth

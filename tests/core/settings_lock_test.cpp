// A credential store that takes its time (a keyring waiting on its unlock prompt) holds up only the
// settings writers: readers and other commands are answered meanwhile, and the writes that queued
// behind it still land, newest record last.
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core_fixture.h"

namespace orvel {
namespace {

using namespace std::chrono_literals;
using testing::read_file;

// Far beyond any honest answer: reaching it means the call waited for the store.
constexpr auto STUCK = 10s;

// Every store and remove waits until the test opens the gate; `entered` counts the calls begun.
class SlowStore : public MemoryCredentialStore {
public:
    Result<void> store(const std::string& account, const std::string& secret) override {
        wait_for_gate();
        return MemoryCredentialStore::store(account, secret);
    }
    Result<void> remove(const std::string& account) override {
        wait_for_gate();
        return MemoryCredentialStore::remove(account);
    }
    bool wait_entered(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, STUCK, [&] { return entered_ >= count; });
    }
    void open_gate() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    void wait_for_gate() {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    std::mutex mutex_;  // guards entered_ and open_
    std::condition_variable changed_;
    int entered_ = 0;
    bool open_ = false;
};

class SettingsLock : public testing::CoreFixture {
protected:
    void SetUp() override {
        store = slow;
        start();
    }
    void TearDown() override {
        slow->open_gate();  // whatever failed, no writer stays parked
        for (auto& w : writers) w.wait();
    }
    // A settings write on a thread of its own, as a command on a runtime worker would run it.
    std::shared_future<Result<void>> write(std::function<void(AppConfig&)> change) {
        auto f = std::async(std::launch::async, [this, change] { return state->update_config(change); }).share();
        writers.push_back(f);
        return f;
    }
    // Runs `fn` elsewhere and says whether it came back before STUCK.
    template <class F>
    bool answers_meanwhile(F fn) {
        auto f = std::async(std::launch::async, fn);
        const bool in_time = f.wait_for(STUCK) == std::future_status::ready;
        if (!in_time) slow->open_gate();  // let the stuck call end before the future is dropped
        return in_time;
    }

    std::shared_ptr<SlowStore> slow = std::make_shared<SlowStore>();
    std::vector<std::shared_future<Result<void>>> writers;
};

TEST_F(SettingsLock, ReadersAndOtherCommandsAreAnsweredWhileTheStoreIsSlow) {
    auto saving = write([](AppConfig& c) {
        c.ai_api_key = "sk-slow";
        c.username = "Waiting";
    });
    ASSERT_TRUE(slow->wait_entered(1));

    EXPECT_TRUE(answers_meanwhile([&] { EXPECT_EQ(state->config().username, "Waiting"); }));
    EXPECT_TRUE(answers_meanwhile([&] { EXPECT_EQ((*call("get_config"))["username"], "Waiting"); }));
    EXPECT_TRUE(answers_meanwhile([&] { EXPECT_EQ(state->game_dir(), home.game_dir()); }));
    EXPECT_TRUE(answers_meanwhile([&] { EXPECT_TRUE(call("open_url", {{"url", "https://example.com/"}})); }));

    slow->open_gate();
    ASSERT_TRUE(saving.get());
    EXPECT_EQ(slow->items().at("ai_api_key"), "sk-slow");
    EXPECT_EQ(read_file(config_file()), render_config_file(state->config()));
}

TEST_F(SettingsLock, WritesQueuedBehindASlowStoreAllLandAndTheNewestRecordIsTheFile) {
    auto first = write([](AppConfig& c) { c.ai_api_key = "sk-first"; });
    ASSERT_TRUE(slow->wait_entered(1));
    // These change the record at once and wait only for their turn to write.
    auto second = write([](AppConfig& c) { c.username = "Second"; });
    auto third = write([](AppConfig& c) { c.java_args = "-Xss2m"; });
    ASSERT_TRUE(answers_meanwhile([&] {
        while (state->config().java_args != "-Xss2m" || state->config().username != "Second")
            std::this_thread::yield();
    }));

    slow->open_gate();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_TRUE(third.get());
    const AppConfig now = state->config();
    EXPECT_EQ(now.username, "Second");
    EXPECT_EQ(now.java_args, "-Xss2m");
    EXPECT_EQ(read_file(config_file()), render_config_file(now));
    EXPECT_EQ(slow->items().at("ai_api_key"), "sk-first");
}

TEST_F(SettingsLock, AWriterAfterAFailedWriteTriesAgain) {
    slow->open_gate();
    slow->fail_writes = true;
    auto refused = state->update_config([](AppConfig& c) { c.ai_api_key = "sk-refused"; });
    ASSERT_FALSE(refused);
    EXPECT_FALSE(std::filesystem::exists(config_file()));
    slow->fail_writes = false;
    ASSERT_TRUE(state->update_config([](AppConfig& c) { c.username = "Later"; }));
    // The later write carries the earlier change too, which stayed in memory.
    EXPECT_EQ(slow->items().at("ai_api_key"), "sk-refused");
    EXPECT_NE(read_file(config_file()).find("\"username\": \"Later\""), std::string::npos);
}

}  // namespace
}  // namespace orvel

#pragma once
// A named pipe that nobody writes to: what a player's path may name to hold a plain open() (and then
// every read) for ever. `answer_within` runs a call that reads such a path and gives its answer, or
// none when it did not answer in time; in that case the pipe is opened for writing until the reader
// lets go, so that a failing test ends instead of taking the whole run with it.
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace orvel::testing {

class NamedPipe {
public:
    explicit NamedPipe(std::filesystem::path path) : path_(std::move(path)) {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0) << path_;
    }
    ~NamedPipe() { std::filesystem::remove(path_); }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

    // A writer that comes and goes: a reader waiting in open() goes on and then reads the end.
    void let_readers_go() const {
        int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }

    template <class Call>
    auto answer_within(std::chrono::milliseconds limit, Call call) const -> std::optional<decltype(call())> {
        auto answer = std::async(std::launch::async, std::move(call));
        if (answer.wait_for(limit) == std::future_status::ready) return answer.get();
        while (answer.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) let_readers_go();
        return std::nullopt;
    }

private:
    std::filesystem::path path_;
};

}  // namespace orvel::testing

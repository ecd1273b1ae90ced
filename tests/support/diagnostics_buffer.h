#pragma once
// Diagnostics kept in memory for the test to read, whole or from a mark on.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/diagnostics.h"

namespace orvel::testing {

class DiagnosticsBuffer final : public Diagnostics {
public:
    void say(std::string_view text) override {
        std::lock_guard lock(mutex_);
        text_.append(text);
    }
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

    // What is said from the moment the mark is taken.
    class Mark {
    public:
        std::string text() const { return buffer_.text().substr(start_); }

    private:
        friend class DiagnosticsBuffer;
        Mark(const DiagnosticsBuffer& buffer, std::size_t start) : buffer_(buffer), start_(start) {}
        const DiagnosticsBuffer& buffer_;
        std::size_t start_;
    };
    Mark from_now() const {
        std::lock_guard lock(mutex_);
        return Mark(*this, text_.size());
    }

private:
    mutable std::mutex mutex_;  // guards text_: parallel downloads write while a test may read
    std::string text_;
};

}  // namespace orvel::testing

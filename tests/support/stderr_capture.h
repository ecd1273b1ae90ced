#pragma once
// Captures what the code under test writes to standard error, from construction until the first
// text() (or the end of the scope).
#include <string>

#include <gtest/gtest.h>

namespace orvel::testing {

class StderrCapture {
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    std::string text() {
        if (!done_) {
            text_ = ::testing::internal::GetCapturedStderr();
            done_ = true;
        }
        return text_;
    }
    ~StderrCapture() { text(); }

private:
    bool done_ = false;
    std::string text_;
};

}  // namespace orvel::testing

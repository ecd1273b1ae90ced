#pragma once
// One user-facing message per failure; the cause is appended as the library or system words it.
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace orvel {

struct Error {
    std::string message;
};

template <class T = void>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string message) { return tl::unexpected(Error{std::move(message)}); }

}  // namespace orvel

#define ORVEL_CONCAT_INNER(a, b) a##b
#define ORVEL_CONCAT(a, b) ORVEL_CONCAT_INNER(a, b)

// ORVEL_TRY(name, expr): evaluates a Result, returns its error early, else binds the value to `name`.
#define ORVEL_TRY(name, expr)                                                        \
    auto ORVEL_CONCAT(orvel_try_, __LINE__) = (expr);                                \
    if (!ORVEL_CONCAT(orvel_try_, __LINE__))                                         \
        return ::tl::unexpected(std::move(ORVEL_CONCAT(orvel_try_, __LINE__)).error()); \
    auto name = std::move(*ORVEL_CONCAT(orvel_try_, __LINE__))

// ORVEL_CHECK(expr): for Result<void> (or any Result whose value is not needed).
#define ORVEL_CHECK(expr)                                                            \
    do {                                                                             \
        auto orvel_check_result = (expr);                                            \
        if (!orvel_check_result)                                                     \
            return ::tl::unexpected(std::move(orvel_check_result).error());          \
    } while (false)

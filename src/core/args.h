#pragma once
// The decoder of one page command's arguments, which every handler reads them through.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "platform/result.h"

namespace orvel {

// Decodes one command's camelCase arguments; every error names the key and the command. A required
// argument that is missing or null fails; an optional one is none when missing or null; keys the
// command does not ask for are ignored; arguments that are not a JSON object count as empty.
class Args {
public:
    Args(std::string command, const Json& raw) : command_(std::move(command)), raw_(raw) {}
    const Json& raw() const { return raw_; }
    Result<std::string> text(const char* key) const;
    Result<std::optional<std::string>> optional_text(const char* key) const;  // missing or null = none
    Result<bool> boolean(const char* key) const;
    Result<std::uint64_t> whole(const char* key) const;  // an integer 0..4294967295; 2.5, 2.0 and -1 fail
    Result<std::optional<std::uint64_t>> optional_whole(const char* key) const;
    Result<double> number(const char* key) const;
    Result<std::vector<std::string>> text_list(const char* key) const;
    Result<std::optional<std::vector<std::string>>> optional_text_list(const char* key) const;
    Result<Json> value(const char* key) const;                                // any JSON, required

    // The argument error for `key` with a reason, worded like the decoders above; for handlers that
    // decode a record argument (a DownloadConfig, an AppConfig) by their own rules.
    tl::unexpected<Error> invalid(const char* key, std::string_view reason) const;
    const std::string& command() const { return command_; }
    // Refuses arguments holding a NUL character in any text (a value at any depth, or a key): no
    // path, name or command line may be cut short by one. Every command's arguments pass this
    // before its handler runs.
    Result<void> check_no_nul() const;

private:
    const Json* find(const char* key) const;  // null when missing or JSON null
    tl::unexpected<Error> missing(const char* key) const;

    std::string command_;
    const Json& raw_;
};

}  // namespace orvel

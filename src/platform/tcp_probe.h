#pragma once
// Whether a TCP service answers: one connection attempt, closed at once, under one time limit that
// covers resolving the host name as well as connecting.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/result.h"

namespace orvel::net {

// `host` is a name or an address (an IPv6 address may stand in brackets). Each address the name
// resolves to is tried in turn until one connects or the limit has passed. The error is the system's
// or the resolver's text, or "超时" when the limit passed first.
Result<void> tcp_connect_probe(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit);

}  // namespace orvel::net

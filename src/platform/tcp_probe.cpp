#include "platform/tcp_probe.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/runtime.h"

namespace orvel::net {

namespace {

using Clock = std::chrono::steady_clock;

struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head != nullptr) ::freeaddrinfo(head);
    }
};

// The system resolver has no time limit of its own: it runs on the blocking pool and is given up on
// when the limit passes (it then finishes there and frees its answer by itself).
struct Resolution {
    std::mutex mutex;  // guards everything below
    std::condition_variable done_changed;
    bool done = false;
    int status = 0;
    std::shared_ptr<AddressList> addresses = std::make_shared<AddressList>();
};

Result<std::shared_ptr<AddressList>> resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
    auto job = std::make_shared<Resolution>();
    runtime::spawn_blocking([job, host, service = std::to_string(port)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        std::lock_guard lock(job->mutex);
        job->status = status;
        job->addresses->head = found;
        job->done = true;
        job->done_changed.notify_all();
    });
    std::unique_lock lock(job->mutex);
    if (!job->done_changed.wait_until(lock, deadline, [&] { return job->done; })) return fail("超时");
    if (job->status != 0) return fail(::gai_strerror(job->status));
    return job->addresses;
}

// One non-blocking connection to one address; none on success, else the error text.
std::optional<std::string> connect_one(const addrinfo& address, Clock::time_point deadline, bool& timed_out) {
    int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0) return std::string(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return std::nullopt;
    if (errno != EINPROGRESS) return std::string(std::strerror(errno));
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timed_out = true;
            return std::string("超时");
        }
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return std::string(std::strerror(errno));
        if (r == 0) continue;  // the loop's deadline check ends it
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return std::string(std::strerror(errno));
        if (error != 0) return std::string(std::strerror(error));
        return std::nullopt;
    }
}

}  // namespace

Result<void> tcp_connect_probe(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string name = host;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    if (name.empty()) return fail(::gai_strerror(EAI_NONAME));
    ORVEL_TRY(addresses, resolve(name, port, deadline));
    std::string last = ::gai_strerror(EAI_NONAME);
    for (const addrinfo* a = addresses->head; a != nullptr; a = a->ai_next) {
        bool timed_out = false;
        auto error = connect_one(*a, deadline, timed_out);
        if (!error) return {};
        last = *error;
        if (timed_out) break;
    }
    return fail(last);
}

}  // namespace orvel::net

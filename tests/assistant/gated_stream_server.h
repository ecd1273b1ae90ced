#pragma once
// A loopback server that answers one streamed request piece by piece, each piece written only when
// the test hands it over: what the client does with one piece can be seen before the next exists.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orvel::testing {

class GatedStreamServer {
public:
    GatedStreamServer() {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listen_fd_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~GatedStreamServer() {
        finish();
        ::shutdown(listen_fd_, SHUT_RDWR);
        ::close(listen_fd_);
        thread_.join();
    }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Writes `piece` of the body (after the head, which goes out with the first one).
    void send(std::string piece) {
        std::lock_guard lock(mutex_);
        pieces_.push_back(std::move(piece));
        changed_.notify_all();
    }
    // Ends the body: the connection closes once every piece is written.
    void finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }

private:
    void serve() {
        int fd = ::accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        read_request(fd);
        write_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
        for (;;) {
            std::optional<std::string> piece;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !pieces_.empty() || finished_; });
                if (pieces_.empty()) break;
                piece = std::move(pieces_.front());
                pieces_.pop_front();
            }
            write_all(fd, *piece);
        }
        ::close(fd);
    }
    // The head up to its blank line and then as many body bytes as Content-Length says.
    static void read_request(int fd) {
        std::string data;
        char buffer[4096];
        std::size_t head_end = std::string::npos;
        std::size_t length = 0;
        while (true) {
            if (head_end == std::string::npos) {
                head_end = data.find("\r\n\r\n");
                if (head_end != std::string::npos) {
                    auto at = data.find("Content-Length: ");
                    if (at == std::string::npos) at = data.find("content-length: ");
                    if (at != std::string::npos) length = std::stoul(data.substr(at + 16));
                }
            }
            if (head_end != std::string::npos && data.size() >= head_end + 4 + length) return;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }
    static void write_all(int fd, const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    int listen_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;  // guards pieces_ and finished_
    std::condition_variable changed_;
    std::deque<std::string> pieces_;
    bool finished_ = false;
};

}  // namespace orvel::testing

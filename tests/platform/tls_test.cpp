// Certificate verification can never be switched off: a server whose certificate no trusted
// authority signed is refused before any request leaves the client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/http.h"

namespace orvel::http {
namespace {

// A TLS listener on 127.0.0.1 with a fresh self-signed certificate for "127.0.0.1". It completes
// handshakes, records whether any application data arrived, and answers nothing.
class SelfSignedTlsServer {
public:
    SelfSignedTlsServer() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, cert);
        SSL_CTX_use_PrivateKey(context_, key);
        X509_free(cert);
        EVP_PKEY_free(key);

        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listen_fd_, 8);
        socklen_t size = sizeof address;
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SelfSignedTlsServer() {
        ::shutdown(listen_fd_, SHUT_RDWR);
        thread_.join();
        ::close(listen_fd_);
        SSL_CTX_free(context_);
    }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    bool saw_request() const { return saw_request_; }

private:
    void serve() {
        for (;;) {
            int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) return;
            SSL* ssl = SSL_new(context_);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                char byte;
                if (SSL_read(ssl, &byte, 1) > 0) saw_request_ = true;
            }
            SSL_free(ssl);
            ::close(fd);
        }
    }

    SSL_CTX* context_ = nullptr;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> saw_request_{false};
    std::thread thread_;
};

TEST(HttpTls, SelfSignedCertificateIsRefusedAndNoRequestIsSent) {
    SelfSignedTlsServer server;
    for (bool shared : {true, false}) {
        Client client{{.total_limit = 30s, .share_connections = shared}};
        auto response = client.get(server.url("/secret"), {{"Authorization", "Bearer t0ken"}});
        ASSERT_FALSE(response);
        EXPECT_NE(response.error().message.find(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION)),
                  std::string::npos)
            << response.error().message;
    }
    EXPECT_FALSE(server.saw_request());
}

}  // namespace
}  // namespace orvel::http

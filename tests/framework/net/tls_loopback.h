// A one-shot HTTPS peer on the loopback interface for the tests of clients that insist on a
// verified server: it makes a key and a self-signed certificate for 127.0.0.1 and "localhost"
// (valid from 2000 to 2099, so that the test does not hang on the date), writes the certificate
// where a client can be told to trust it, accepts one connection, reads the request head over
// TLS, answers and closes.
//
//     TlsLoopback server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
//     client.get("https://" + server.address() + "/", server.certificate_file());
//     EXPECT_NE(server.finish().find("GET / "), std::string::npos);
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace net_test {

class TlsLoopback {
public:
    explicit TlsLoopback(std::string reply) : folder_("varnwick-tls"), reply_(std::move(reply)) {
        make_certificate_();
        listen_ = test_support::listen_on_loopback(port_);
        thread_ = std::thread([this] { serve_(); });
    }
    ~TlsLoopback() {
        finish();
        SSL_CTX_free(context_);
    }
    TlsLoopback(const TlsLoopback&) = delete;
    TlsLoopback& operator=(const TlsLoopback&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The certificate (PEM) a client must trust to accept this server.
    const std::string& certificate_file() const { return certificate_file_; }

    // Stops waiting for a client; answers the request head received over TLS ("" when none).
    const std::string& finish() {
        if (thread_.joinable()) {
            shutdown(listen_, SHUT_RDWR);
            thread_.join();
            close(listen_);
        }
        return request_;
    }
    // Whether a client connected at all (a client that refused the certificate did).
    bool connected() {
        finish();
        return connected_;
    }

private:
    void make_certificate_() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        if (!key || !certificate)
            throw std::runtime_error("no key or certificate");
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        ASN1_TIME_set_string(X509_getm_notBefore(certificate), "20000101000000Z");
        ASN1_TIME_set_string(X509_getm_notAfter(certificate), "20991231235959Z");
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                         std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(certificate, extension, -1);
            X509_EXTENSION_free(extension);
        }
        X509_sign(certificate, key, EVP_sha256());
        certificate_file_ = folder_.path("server.pem");
        if (std::FILE* out = std::fopen(certificate_file_.c_str(), "w")) {
            PEM_write_X509(out, certificate);
            std::fclose(out);
        }
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, certificate);
        SSL_CTX_use_PrivateKey(context_, key);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }

    void serve_() {
        const int peer = accept(listen_, nullptr, nullptr);
        if (peer < 0)
            return;
        connected_ = true;
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, peer);
        if (SSL_accept(ssl) == 1) {
            char buffer[4096];
            while (request_.find("\r\n\r\n") == std::string::npos) {
                const int got = SSL_read(ssl, buffer, sizeof buffer);
                if (got < 1)
                    break;
                request_.append(buffer, static_cast<std::size_t>(got));
            }
            SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close(peer);
    }

    test_support::TempFolder folder_;
    std::string reply_;
    std::string certificate_file_;
    SSL_CTX* context_ = nullptr;
    int listen_ = -1;
    int port_ = 0;
    bool connected_ = false;
    std::string request_;
    std::thread thread_;
};

}  // namespace net_test

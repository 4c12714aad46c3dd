// Trusting only one certificate file for a test's length, through the same
// environment variables every OpenSSL program reads.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace rorur::peers {

// Points OpenSSL's default locations at one file for the test's length.
class ScopedCertFile {
public:
    explicit ScopedCertFile(const std::string& file) {
        Keep("SSL_CERT_FILE", oldFile_);
        Keep("SSL_CERT_DIR", oldDir_);
        setenv("SSL_CERT_FILE", file.c_str(), 1);
        setenv("SSL_CERT_DIR", (file + ".none").c_str(), 1);  // no system authorities
    }
    ~ScopedCertFile() {
        Restore("SSL_CERT_FILE", oldFile_);
        Restore("SSL_CERT_DIR", oldDir_);
    }
    ScopedCertFile(const ScopedCertFile&) = delete;
    ScopedCertFile& operator=(const ScopedCertFile&) = delete;

private:
    static void Keep(const char* name, std::optional<std::string>& into) {
        if (const char* v = std::getenv(name)) into = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    std::optional<std::string> oldFile_, oldDir_;
};

}  // namespace rorur::peers

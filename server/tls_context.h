#pragma once

// The server's TLS settings: its certificate chain and private key, loaded once at start.

#include <memory>
#include <string>

struct ssl_ctx_st;

namespace vp::syncserver {

struct TlsContextFree {
    void operator()(ssl_ctx_st* context) const;
};
using TlsContext = std::unique_ptr<ssl_ctx_st, TlsContextFree>;

// Loads the PEM certificate chain and its private key for a TLS server (TLS 1.2 and later).
// Throws std::invalid_argument when either does not load or they do not belong together.
TlsContext loadTlsContext(const std::string& certFile, const std::string& keyFile);

} // namespace vp::syncserver

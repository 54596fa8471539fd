/*
 * Builds an OpenSSL server context and hands it over in an owning pointer, so a failure at any
 * later step frees it as the exception leaves.
 */
#include "tls_context.h"

#include <openssl/ssl.h>

#include <stdexcept>

namespace vp::syncserver {

void TlsContextFree::operator()(ssl_ctx_st* context) const
{
    SSL_CTX_free(context);
}

TlsContext loadTlsContext(const std::string& certFile, const std::string& keyFile)
{
    TlsContext context(SSL_CTX_new(TLS_server_method()));
    if (!context)
        throw std::invalid_argument("TLS could not be set up");
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_options(context.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // The checks run left to right and stop at the first failure; the pair is compared last
    // because both halves must be loaded by then.
    if (SSL_CTX_use_certificate_chain_file(context.get(), certFile.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(context.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(context.get()) != 1)
        throw std::invalid_argument("the certificate or key could not be loaded");
    return context;
}

} // namespace vp::syncserver

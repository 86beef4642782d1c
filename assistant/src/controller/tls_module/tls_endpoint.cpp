// The TLS endpoint module: websocketpp's asio TLS client and the set-up of its OpenSSL context.
// Only this binary links OpenSSL; the program opens it at its first "wss" connection.
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <websocketpp/config/asio_client.hpp>

#include "controller/asio_ws_endpoint.h"
#include "controller/tls_ws_endpoint.h"
#include "vorn/application/log_hook.h"

namespace {

using TlsContext = websocketpp::lib::asio::ssl::context;

// Named as the client's own records are, so that the link's log reads the same.
#define TLS_LOG(level) VORN_HOOK_LOG("OnTlsInit", level)

class TlsEndpoint final : public AsioWsEndpoint<websocketpp::config::asio_tls_client> {
public:
    explicit TlsEndpoint(TlsEndpointSetup setup) : setup_(std::move(setup)) {}

    bool Init(Handlers handlers, std::string& error) override {
        if (!AsioWsEndpoint::Init(std::move(handlers), error)) {
            return false;
        }
        Native().set_tls_init_handler([this](websocketpp::connection_hdl) { return NewContext(); });
        return true;
    }

private:
    // A context for each connection: TLS 1.2 or later, the peer's certificate required and
    // checked against the system's store, the further anchors and the address linked to.
    std::shared_ptr<TlsContext> NewContext() const {
        namespace ssl = websocketpp::lib::asio::ssl;
        auto context = std::make_shared<TlsContext>(ssl::context::tls_client);
        context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3);
        SSL_CTX* native = context->native_handle();
        SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
        websocketpp::lib::asio::error_code error;
        context->set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert, error);
        context->set_default_verify_paths(error);
        if (error) {
            TLS_LOG(Vorn::LogFailure) << "system trust store not loaded: " << error.message();
        }
        if (!setup_.caFile.empty()) {
            context->load_verify_file(setup_.caFile, error);
            if (error) {
                TLS_LOG(Vorn::LogFailure)
                    << "trust anchors " << setup_.caFile << " not loaded: " << error.message();
            }
        }
        X509_VERIFY_PARAM_set1_ip_asc(SSL_CTX_get0_param(native), setup_.host.c_str());
        return context;
    }

    const TlsEndpointSetup setup_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) WsEndpoint* VellixMakeTlsEndpointV1(
    const TlsEndpointSetup& setup) {
    return new TlsEndpoint(setup);
}

static_assert(std::is_same<decltype(&VellixMakeTlsEndpointV1), MakeTlsEndpointFunction>::value,
              "the entry point has the type the program calls it by");

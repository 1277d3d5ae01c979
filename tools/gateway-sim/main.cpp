// quellmar-gateway-sim: the operator's gateway on loopback for tests and demos.
// Makes its certificates, writes the CA file, listens, and ends on SIGINT/SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <CLI/CLI.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <openssl/ssl.h>
#include <pthread.h>

#include "certificates.hpp"
#include "gateway.hpp"
#include "journal.hpp"
#include "scenario.hpp"
#include "server.hpp"

namespace {

using boost::asio::ip::tcp;

// The content goes to a sibling ".tmp" file, which is then renamed over the target. Anyone waiting
// for the CA file sees either no file or the complete PEM. A failing rename throws
// filesystem_error, which main reports as a failed start.
void write_file_atomically(const std::filesystem::path& path, const std::string& content) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        // A failed flush is reported here. The stream closes at the end of this block, before the
        // rename.
        if (!out.flush()) throw std::runtime_error("Datei nicht schreibbar: " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

// Only loopback is bound. Port 0 lets the system choose, and callers read the real port back from
// local_endpoint. reuse_address allows an immediate restart on a port still in TIME_WAIT.
tcp::acceptor listen_on(boost::asio::io_context& io, unsigned short port) {
    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    return acceptor;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quellmar::sim;

    CLI::App app{"Simulator des Fähr-Gateways für Tests und Vorführungen (nur 127.0.0.1)."};
    unsigned short port = 0;
    std::optional<unsigned short> admin_port;
    std::optional<std::filesystem::path> ca_out;
    std::optional<std::filesystem::path> scenario_path;
    std::optional<std::filesystem::path> journal_path;
    app.add_option("--port", port, "HTTPS-Port (0: ein freier)");
    app.add_option("--admin-port", admin_port, "Port der Verwaltungsroute POST /scenario (HTTP, 0: ein freier)");
    app.add_option("--ca-out", ca_out, "Hierhin wird das CA-Zertifikat (PEM) geschrieben");
    app.add_option("--scenario", scenario_path, "Szenario-Datei (JSON)")->check(CLI::ExistingFile);
    app.add_option("--journal", journal_path, "Journal der empfangenen Anfragen (JSON-Zeilen)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A --help request makes app.exit return 0. Any real parse error becomes exit code 2.
        return app.exit(e) == 0 ? 0 : 2;
    }

    // Signals are taken by sigwait in this thread only; block them before any thread exists.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Threads started later inherit this mask, so SIGINT and SIGTERM reach only the sigwait below
    // and never end a connection thread. SIGPIPE is ignored so that writing to a closed connection
    // gives an error instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        ScenarioStore scenarios(scenario_path);
        Journal journal(journal_path);
        Gateway gateway(scenarios, journal);

        const ServerIdentity identity = make_server_identity();
        boost::asio::ssl::context tls(boost::asio::ssl::context::tls_server);
        // These options leave only TLS 1.2 and newer enabled.
        tls.set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                        boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1 |
                        boost::asio::ssl::context::no_tlsv1_1);
        // The generated certificate and key are set directly on the native OpenSSL context. If
        // either is refused, the start fails with exit code 1.
        if (SSL_CTX_use_certificate(tls.native_handle(), identity.server_cert.get()) != 1 ||
            SSL_CTX_use_PrivateKey(tls.native_handle(), identity.server_key.get()) != 1) {
            throw std::runtime_error("Serverzertifikat nicht ladbar.");
        }
        // The CA file is written before any ready line is printed. A caller that waits for the
        // ready line can therefore read the CA file straight away.
        if (ca_out) write_file_atomically(*ca_out, to_pem(identity.ca_cert.get()));

        boost::asio::io_context io;
        tcp::acceptor https = listen_on(io, port);
        std::optional<tcp::acceptor> admin;
        if (admin_port) {
            admin.emplace(listen_on(io, *admin_port));
            // The admin line comes before the HTTPS line. Both lines show the port that was
            // actually bound.
            std::printf("Admin bereit: http://127.0.0.1:%u\n", admin->local_endpoint().port());
        }
        std::printf("Simulator bereit: https://127.0.0.1:%u\n", https.local_endpoint().port());
        // The flush makes the ports visible at once to a parent reading stdout through a pipe.
        std::fflush(stdout);

        // The threads get references to objects in this stack frame. They stay valid because this
        // block is never left normally; it ends through _Exit.
        std::thread(serve_https, std::ref(https), std::ref(tls), std::ref(gateway)).detach();
        if (admin) std::thread(serve_admin, std::ref(*admin), std::ref(scenarios)).detach();

        int signal = 0;
        sigwait(&stop_signals, &signal);
        // Connection threads may sit in a scripted stall and still use what
        // lives here; nothing of theirs needs finishing (the journal flushes
        // per line), so leave without unwinding.
        std::fflush(stdout);
        std::fflush(stderr);
        // _Exit skips destructors and atexit handlers, which is why stdout and stderr are flushed
        // by hand just before it.
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Simulator nicht gestartet: %s\n", e.what());
        return 1;
    }
}

#include "web/program.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/database/split_migration.hpp"
#include "core/watches/client_check_run.hpp"
#include "frame/log.hpp"
#include "frame/single_instance.hpp"
#include "platform/browser.hpp"
#include "platform/socket_wait.hpp"
#include "platform/stop_request.hpp"
#include "web/command_line.hpp"
#include "web/http_server.hpp"
#include "web/legacy_redirect.hpp"
#include "web/origin_policy.hpp"
#include "web/request_handler.hpp"
#include "web/web_state.hpp"

namespace quellmar::web {
namespace {

constexpr auto BROWSER_DELAY = std::chrono::milliseconds(800);

std::atomic<bool> stop_requested{false};

void request_stop() { stop_requested.store(true); }

void install_stop_handlers() {
    platform::on_stop_request(&request_stop);
    platform::ignore_broken_pipe_signal();
}

void open_browser_later(std::string address) {
    std::thread([address = std::move(address)] {
        try {
            std::this_thread::sleep_for(BROWSER_DELAY);
            platform::open_in_browser(address);
        } catch (...) {
            // A browser that cannot be started changes nothing else.
        }
    }).detach();
}

struct LegacyServer {
    std::unique_ptr<HttpListener> listener;
    std::unique_ptr<LegacyRedirectHandler> handler;
    std::atomic<bool> stop{false};
    std::thread loop;
};

// Only on the default port; a port 3000 that cannot be had is passed over in silence.
std::unique_ptr<LegacyServer> start_legacy_server(int target_port) {
    auto server = std::make_unique<LegacyServer>();
    try {
        server->listener = std::make_unique<HttpListener>(LEGACY_PORT);
    } catch (const std::exception&) {
        return nullptr;
    }
    server->handler = std::make_unique<LegacyRedirectHandler>(target_port);
    server->loop = std::thread([raw = server.get()] {
        try {
            raw->listener->serve(raw->stop, *raw->handler);
        } catch (...) {
        }
    });
    return server;
}

int serve(const CommandLine& options) {
    try {
        if (!frame::acquire_single_instance(MUTEX_NAME)) return 0;
        // Before the log is opened: a failure here leaves no log line, only its message.
        core::initialize_project_databases();
        frame::ensure_log();
        // Lives until the process ends: detached connection threads use it.
        auto* handler = new RequestHandler(STATE(), options.port);
        // Never destroyed either: the sockets of detached connection threads
        // belong to its I/O context, and freeing that under them is a use after free.
        auto* listener = new HttpListener(options.port);

        std::unique_ptr<LegacyServer> legacy;
        if (options.port == DEFAULT_PORT) legacy = start_legacy_server(options.port);
        if (!options.no_browser) open_browser_later(frontend_address(options));

        std::cout << "API bereit: http://127.0.0.1:" << options.port << "/api/health" << std::endl;
        std::exception_ptr serving_error;
        try {
            listener->serve(stop_requested, *handler);
        } catch (...) {
            serving_error = std::current_exception();
        }
        listener->close();
        if (legacy) {
            legacy->stop.store(true);
            legacy->loop.join();
            legacy->listener->close();
            // Its connection threads may still run: keep the handler and the
            // listener's I/O context alive.
            (void)legacy->handler.release();
            (void)legacy->listener.release();
        }
        if (serving_error) std::rethrow_exception(serving_error);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
}

// No lock, no port, no browser: the scheduled check may run beside a
// serving instance. The databases are prepared first, so a check after an
// upgrade splits an old combined file instead of starting an empty one.
int client_check() {
    try {
        core::initialize_project_databases();
        const core::ClientCheckOutcome outcome = core::run_client_check();
        (outcome.exit_status == 0 ? std::cout : std::cerr) << outcome.line << std::endl;
        return outcome.exit_status;
    } catch (const std::exception& error) {
        std::cerr << "Prüfung fehlgeschlagen: " << error.what() << std::endl;
        return 1;
    }
}

}  // namespace

int program_main(int argc, char** argv) {
    install_stop_handlers();
    try {
        create_state();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandLineOutcome outcome = parse_command_line(arguments, std::cout, std::cerr);
    if (!outcome.options) return outcome.exit_status;
    if (outcome.options->client_check) return client_check();
    return serve(*outcome.options);
}

}  // namespace quellmar::web

// dm_server <id> <True|False>
// Serves the plugin pipe of instance <id> for one client session, then exits.
// Exits as well when no client arrives within a minute.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "platform/pipe_endpoint.h"
#include "platform/pipe_listener.h"
#include "platform/platform.h"
#include "plugin_server.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dm_server <id> [True|False]\n");
        return 2;
    }
    const std::string id = argv[1];
    const bool verbose = argc > 2 && std::string(argv[2]) == "True";
    const std::string endpoint = platform::plugin_pipe_endpoint(id);
    if (!platform::is_valid_endpoint_name(endpoint)) {
        std::fprintf(stderr, "dm_server: invalid id\n");
        return 2;
    }
    try {
        platform::init_x11_threads();
        dm_server::PluginServer server(platform::make_x11_platform(), platform::ensure_private_pipe_dir(), verbose);
        platform::PipeListener listener;
        // The server of an earlier session may still be letting go of the endpoint.
        for (int attempt = 0;; ++attempt) {
            try {
                listener.listen(endpoint);
                break;
            } catch (const platform::PipeError& e) {
                if (e.code() != EADDRINUSE || attempt >= 40) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        auto conn = listener.accept(std::chrono::minutes(1));
        listener.close();  // one session per server; the next run starts its own
        if (!conn) return 0;
        server.serve(*conn);
        return 0;
    } catch (const std::exception& e) {
        if (verbose) std::fprintf(stderr, "dm_server: %s\n", e.what());
        return 1;
    }
}

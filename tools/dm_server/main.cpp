// dm_server <id> <True|False>
// Serves the plugin pipe of instance <id> for one client session, then exits.
// Exits as well when no client arrives within a minute, and drops a client
// that sends nothing for a minute, takes over a minute to send one request
// line, or leaves a reply unread for half a minute.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/pipe_endpoint.h"
#include "platform/platform.h"
#include "plugin_server.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dm_server <id> [True|False]\n");
        return 2;
    }
    const std::string id = argv[1];
    const bool verbose = argc > 2 && std::string(argv[2]) == "True";
    if (!platform::is_valid_endpoint_name(platform::plugin_pipe_endpoint(id))) {
        std::fprintf(stderr, "dm_server: invalid id\n");
        return 2;
    }
    try {
        platform::init_x11_threads();
        return dm_server::run_plugin_server(id, verbose, platform::make_x11_platform());
    } catch (const std::exception& e) {
        if (verbose) std::fprintf(stderr, "dm_server: %s\n", e.what());
        return 1;
    }
}

#pragma once
// Names and locations of local pipe endpoints.
//
// An endpoint is an AF_UNIX stream socket in a private per-user folder:
//   <runtime dir>/duskmere-<uid>/<name>
// where <runtime dir> is $XDG_RUNTIME_DIR when it is an absolute path, else
// /tmp. The folder is created with mode 0700. When it exists with another
// owner, a wider mode, or is not a plain directory, it is never used: a
// private folder <runtime dir>/duskmere-<uid>-XXXXXX made with mkdtemp takes
// its place for the life of the process, and the server that the process
// starts learns it through the environment (pipe_dir_environment).
#include <string>
#include <vector>

namespace platform {

// The endpoint name of the plugin server of instance `id` (the instance
// number as text). The other platform calls this pipe
// "\\.\pipe\dm_helper_pipe_" + id; here it is the socket "dm_helper_pipe_" + id.
std::string plugin_pipe_endpoint(const std::string& id);

// True when `name` may be used as an endpoint name: 1 to 100 characters of
// A-Z a-z 0-9 _ - . and not starting with a dot (so it can never leave the
// endpoint folder).
bool is_valid_endpoint_name(const std::string& name);

// The base folder that holds the per-user endpoint folder.
std::string default_pipe_runtime_dir();

// Creates (or checks) the private endpoint folder below `runtime_dir`
// (empty: the default, or the folder named by DUSKMERE_PIPE_DIR, which must be
// ours and closed to others) and returns its path. Throws PipeError when no
// safe folder can be had.
std::string ensure_private_pipe_dir(const std::string& runtime_dir = {});

// Environment entries ("NAME=value") that make a started server use the same
// endpoint folder as this process.
std::vector<std::string> pipe_dir_environment(const std::string& runtime_dir = {});

// Full socket path of endpoint `name`, after checking the name and the folder.
std::string pipe_socket_path(const std::string& name, const std::string& runtime_dir = {});

}  // namespace platform

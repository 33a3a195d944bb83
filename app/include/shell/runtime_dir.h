#pragma once
// Qt keeps per-user runtime files in $XDG_RUNTIME_DIR and warns on the
// console at every start when the variable is not set (a session started
// without a login manager, a container, su). The program sets it first.
#include <string>

namespace shell {

// When XDG_RUNTIME_DIR is unset or empty, points it at a private folder of
// this user (mode 0700): <tmp>/runtime-<uid>, the folder Qt itself would
// pick, made when missing; a private new folder when that one belongs to
// someone else or is open to others. Returns the folder chosen, or "" when
// the variable was already set (or no folder could be made: Qt then warns
// as before).
std::string provide_runtime_dir(const std::string& tmp = "/tmp");

}  // namespace shell

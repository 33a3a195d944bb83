#pragma once
// What a run does when the link to the plugin server fails under it (the
// pipe broke, a reply broke the protocol): the run stops with a reason the
// user can read, the raw error goes to the log only, and the program stays up.
#include <string>

class Game_Ctrl;

// Logs `error` (the raw text) under `where`, then asks the main window to
// stop the run with the reason in the user's language. Never throws.
void stop_run_for_link_failure(Game_Ctrl& g, const std::string& where, const std::string& error);

#pragma once
// Joins the update client and the cloud-transfer client to the start-up
// worker's hooks and to the exit sequence.
#include <functional>
#include <memory>

#include "shell/startup_worker.h"
#include "updater/cloud_settings.h"
#include "updater/updater.h"

namespace shell {

// The start-up worker's view of an Updater; the object itself stays
// reachable for the main window.
class UpdaterClient final : public UpdateClient {
public:
    explicit UpdaterClient(std::shared_ptr<updater::Updater> u) : u_(std::move(u)) {}
    bool check_new_update() override { return u_->check_new_update(); }
    bool need_to_update() const override { return u_->need_to_update; }
    bool check_update_by_patch_available() override { return u_->check_update_by_patch_available(); }
    bool download_patch_and_update_Updater() override { return u_->download_patch_and_update_Updater(); }
    std::string download_failure_reason() const override { return u_->failure_reason; }
    const std::shared_ptr<updater::Updater>& updater() const { return u_; }

private:
    std::shared_ptr<updater::Updater> u_;
};

using CloudSettingsSource = std::function<updater::CloudSettings()>;

// Sets env.make_updater (a new Updater from `settings` for each call, with
// the given loading window) and env.set_Updater_class (hands the main
// window's Updater to `give_to_main_window`).
void wire_updater(StartupWorkerEnv& env, CloudSettingsSource settings,
                  std::function<void(std::shared_ptr<updater::Updater>)> give_to_main_window);

// The exit step's log upload: a client of its own without a loading window
// and one upload_error_log. An error creating the client reaches the caller.
std::function<void()> exit_error_log_upload(CloudSettingsSource settings);

}  // namespace shell

#include "shell/updater_wiring.h"

namespace shell {

void wire_updater(StartupWorkerEnv& env, CloudSettingsSource settings,
                  std::function<void(std::shared_ptr<updater::Updater>)> give_to_main_window) {
    env.make_updater = [settings](Loading_Window_Signal* progress) -> std::shared_ptr<UpdateClient> {
        return std::make_shared<UpdaterClient>(std::make_shared<updater::Updater>(settings(), progress));
    };
    env.set_Updater_class = [give = std::move(give_to_main_window)](std::shared_ptr<UpdateClient> c) {
        auto* client = dynamic_cast<UpdaterClient*>(c.get());
        if (client && give) give(client->updater());
    };
}

std::function<void()> exit_error_log_upload(CloudSettingsSource settings) {
    return [settings = std::move(settings)] {
        updater::User_upload_download client(settings());
        client.upload_error_log();  // its failures are logged inside
    };
}

}  // namespace shell

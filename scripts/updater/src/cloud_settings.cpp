#include "updater/cloud_settings.h"

#include "common/identity.h"
#include "game_variables/variables.h"

namespace updater {

CloudSettings cloud_settings_from_state() {
    const identity::Tamsell& id = identity::tamsell();
    Variables& v = my_var();
    CloudSettings s;
    s.APP_NAME = id.APP_NAME;
    s.VERSION = id.VERSION;
    s.CPU_ONLY = id.CPU_ONLY;
    s.IS_CHINA = id.IS_CHINA;
    const InstallSettings& inst = v.install_settings;
    s.root_url = inst.manifest_base_url;
    while (!s.root_url.empty() && s.root_url.back() == '/') s.root_url.pop_back();
    s.version_proxy_url = inst.version_proxy_url;
    s.storage_api_url = inst.storage_base_url;
    if (!inst.cloud_credential_file.empty()) {
        // A relative key path is taken from the program's folder.
        std::filesystem::path p(inst.cloud_credential_file);
        s.credential_file = (p.is_absolute() ? p : v.work_dir / p).string();
    }
    s.work_dir = std::filesystem::current_path();
    s.user_name = [] { return my_var().USER_NAME.get(); };
    s.app_log_name = [] { return my_var().app_log_name; };
    return s;
}

}  // namespace updater

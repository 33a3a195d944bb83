#pragma once
// What the upload dialogs need of the window that opens them (the main
// window): its update client, whose cloud-transfer client carries the
// uploads. The main window implements it; a dialog opened over any other
// window fails its uploads with "no update client".
#include <memory>

namespace updater {
class Updater;
}

class Upload_Host {
public:
    virtual ~Upload_Host() = default;
    // The Updater handed over by set_Updater_class; null before that. Called
    // on the upload worker's thread.
    virtual std::shared_ptr<updater::Updater> updater_client() const = 0;
};

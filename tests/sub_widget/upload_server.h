#pragma once
// A loopback object store for the upload workers: an https server with a
// test CA made at run time, answering the token exchange and media uploads,
// and an update client (Updater) installed to talk to it.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace updater {
class Updater;
}

namespace subw_test {

class Upload_Server {
public:
    enum class Mode { Ok, Fail, Block };
    struct Upload {
        std::string name;
        std::string body;
    };

    Upload_Server();
    ~Upload_Server();

    void set_mode(Mode m);
    // Block mode: true once an upload is waiting; release() lets it finish (200).
    bool upload_waiting() const;
    void release();
    std::vector<Upload> uploads() const;

    // An update client whose cloud-transfer client uploads here.
    std::shared_ptr<updater::Updater> make_updater() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace subw_test

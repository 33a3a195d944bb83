// Reading outside files only when they are regular files, without waiting:
// the kinds of path a user's data folder can hold, each read on a thread of
// its own so that an open that blocks fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "common/regular_file.h"

namespace fs = std::filesystem;

namespace {

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dm_regular_file_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        if (sock_ >= 0) ::close(sock_);
        fs::remove_all(dir_);
    }
    fs::path write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    // "ok:" and the bytes read, or the refusal's text; a read still waiting
    // after 60 s is reported as a hang (and let through, so the test ends).
    std::string outcome(const fs::path& p, std::uintmax_t cap = regular_file::kNoLimit) {
        auto read = std::async(std::launch::async, [p, cap] {
            try {
                return "ok:" + regular_file::read(p, cap);
            } catch (const regular_file::Refused& e) {
                return std::string(e.what());
            }
        });
        if (read.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            const int fd = ::open(p.c_str(), O_RDWR | O_NONBLOCK);  // a writer for a FIFO's blocked open
            if (fd >= 0) ::close(fd);
            read.wait();
            return "hang";
        }
        return read.get();
    }

    fs::path dir_;
    int sock_ = -1;
};

}  // namespace

TEST_F(RegularFileTest, OnlyRegularFilesAreReadAndNothingWaits) {
    const fs::path regular = write("table.json", "{\"a\": 1}");
    const fs::path empty = write("empty.json", "");
    ASSERT_EQ(::symlink(regular.c_str(), (dir_ / "link.json").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir_ / "fifo.json").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder.json");
    ASSERT_EQ(::symlink((dir_ / "gone.json").c_str(), (dir_ / "dangling.json").c_str()), 0);
    sock_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock_, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (dir_ / "socket.json").string();
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    ASSERT_EQ(::bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    struct Case {
        fs::path path;
        std::string expect;  // "ok:" and the bytes, or the refusal
    };
    const Case cases[] = {
        {regular, "ok:{\"a\": 1}"},
        {empty, "ok:"},
        {dir_ / "link.json", "ok:{\"a\": 1}"},
        {dir_ / "fifo.json", "'" + (dir_ / "fifo.json").string() + "' is a FIFO, not a regular file"},
        {dir_ / "folder.json", "'" + (dir_ / "folder.json").string() + "' is a folder, not a regular file"},
        {dir_ / "socket.json", "'" + sock_path + "' is a socket, not a regular file"},
        {dir_ / "dangling.json", "cannot open '" + (dir_ / "dangling.json").string() + "': No such file or directory"},
        {dir_ / "missing.json", "cannot open '" + (dir_ / "missing.json").string() + "': No such file or directory"},
        {"/dev/zero", "'/dev/zero' is a device, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(outcome(c.path), c.expect);
    }
}

// A cap is said before anything is read, and holds for a file that is
// larger than it looks (it grew after the look).
TEST_F(RegularFileTest, FilesPastTheCapAreRefusedWithTheirSize) {
    const fs::path big = dir_ / "source.json";
    {
        std::ofstream out(big, std::ios::binary);
    }
    fs::resize_file(big, (std::uintmax_t{65} << 20) + 1);  // sparse: nothing is written
    EXPECT_EQ(outcome(big, std::uintmax_t{64} << 20),
              "'" + big.string() + "' is 65.0 MiB, more than the 64.0 MiB that is read");
    EXPECT_EQ(outcome(write("small.json", "12345"), 5), "ok:12345");
    EXPECT_EQ(outcome(write("six.json", "123456"), 5),
              "'" + (dir_ / "six.json").string() + "' is 6 bytes, more than the 5 bytes that is read");
}

// Local pipe endpoints (folder rules, naming, stream behaviour) and the
// detached process start.
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>
#include <cstring>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "fake_plugin_server.h"
#include "platform/pipe_endpoint.h"
#include "platform/pipe_listener.h"
#include "platform/pipe_transport.h"
#include "platform/process_launcher.h"

using namespace std::chrono_literals;
using dmtest::TempDir;
namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool proc_exists(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// The state letter of /proc/<pid>/stat ('Z' for a zombie); 0 once the
// process is gone.
char proc_state(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

TEST(PipeEndpoint, NamesThatCannotLeaveTheFolder) {
    EXPECT_EQ(platform::plugin_pipe_endpoint("12"), "dm_helper_pipe_12");
    EXPECT_TRUE(platform::is_valid_endpoint_name("dm_helper_pipe_12"));
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "../x", "a/b", ".hidden", "a b", "x\n", std::string(101, 'a')})
        EXPECT_FALSE(platform::is_valid_endpoint_name(bad)) << bad;
    TempDir d;
    EXPECT_THROW(platform::pipe_socket_path("../escape", d.path()), platform::PipeError);
}

TEST(PipeEndpoint, PrivateFolderIsCreatedAndChecked) {
    TempDir d;
    const std::string dir = platform::ensure_private_pipe_dir(d.path());
    EXPECT_EQ(dir, d.path() + "/duskmere-" + std::to_string(geteuid()));
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::ensure_private_pipe_dir(d.path()), dir);  // again: accepted

}

TEST(PipeEndpoint, AFolderThatIsNotOursIsNeverUsed) {
    // Someone else made the folder first: it is refused and a private folder
    // made with mkdtemp takes its place, the same one for every later call.
    struct Case {
        const char* name;
        std::function<void(const std::string& dir, const std::string& elsewhere)> make;
    };
    const std::vector<Case> cases = {
        {"open to others", [](const std::string& dir, const std::string&) { fs::create_directory(dir); ::chmod(dir.c_str(), 0755); }},
        {"another user's", [](const std::string& dir, const std::string&) {
             fs::create_directory(dir);
             ::chmod(dir.c_str(), 0700);
             ASSERT_EQ(::chown(dir.c_str(), geteuid() + 4242, getegid()), 0);
         }},
        {"a link", [](const std::string& dir, const std::string& elsewhere) { fs::create_directory_symlink(elsewhere, dir); }},
        {"a file", [](const std::string& dir, const std::string&) { std::ofstream(dir) << "x"; }},
    };
    for (const auto& c : cases) {
        if (std::string(c.name) == "another user's" && geteuid() != 0) continue;  // needs chown
        TempDir d, elsewhere;
        const std::string blocked = d.path() + "/duskmere-" + std::to_string(geteuid());
        c.make(blocked, elsewhere.path());
        const std::string dir = platform::ensure_private_pipe_dir(d.path());
        EXPECT_NE(dir, blocked) << c.name;
        EXPECT_EQ(dir.rfind(blocked + "-", 0), 0u) << c.name << ": " << dir;
        struct stat st{};
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
        EXPECT_EQ(platform::ensure_private_pipe_dir(d.path()), dir) << c.name;
        // A server started by us is told the folder.
        EXPECT_EQ(platform::pipe_dir_environment(d.path()), std::vector<std::string>{"DUSKMERE_PIPE_DIR=" + dir});
        // And a listener and a client meet there.
        platform::PipeListener l;
        l.listen("meet", d.path());
        platform::PipeTransport t;
        EXPECT_NO_THROW(t.connect("meet", 0ms, d.path())) << c.name;
        fs::remove_all(dir);
    }
}

TEST(PipeEndpoint, FolderGivenThroughTheEnvironmentMustBeOurs) {
    TempDir d;
    const std::string given = d.path() + "/given";
    fs::create_directory(given);
    ::chmod(given.c_str(), 0700);
    ::setenv("DUSKMERE_PIPE_DIR", given.c_str(), 1);
    EXPECT_EQ(platform::ensure_private_pipe_dir(), given);
    ::chmod(given.c_str(), 0777);
    EXPECT_THROW(platform::ensure_private_pipe_dir(), platform::PipeError);
    ::unsetenv("DUSKMERE_PIPE_DIR");
}

TEST(PipeTransport, StreamBetweenListenerAndClient) {
    TempDir d;
    platform::PipeListener listener;
    listener.listen("ep", d.path());
    platform::PipeTransport client;
    client.connect("ep", 0ms, d.path());
    auto conn = listener.accept(2000ms);
    ASSERT_TRUE(conn);
    EXPECT_EQ(client.peer_uid(), geteuid());
    EXPECT_EQ(conn->peer_uid(), geteuid());

    client.write_all("hello\n");
    EXPECT_EQ(conn->read_exact(6, 2000ms), "hello\n");
    EXPECT_EQ(conn->read_exact(0), "");

    // Nothing arrives: time-out, counting what did arrive.
    conn->write_all("ab");
    try {
        client.read_exact(5, 50ms);
        ADD_FAILURE();
    } catch (const platform::PipeTimeoutError& e) {
        EXPECT_EQ(e.received(), 2u);
    }

    // Another thread wakes a blocked reader.
    std::string got = "unset";
    std::thread t([&] { got = client.read_some(10); });
    std::this_thread::sleep_for(20ms);
    client.shutdown();
    t.join();
    EXPECT_EQ(got, "");
    EXPECT_TRUE(client.was_shut_down());

    // The peer ending the stream mid-read.
    platform::PipeTransport second;
    second.connect("ep", 0ms, d.path());
    auto conn2 = listener.accept(2000ms);
    ASSERT_TRUE(conn2);
    conn2->write_all("xyz");
    conn2->close();
    try {
        second.read_exact(10, 2000ms);
        ADD_FAILURE();
    } catch (const platform::PipeClosedError& e) {
        EXPECT_EQ(e.received(), 3u);
    }
    EXPECT_THROW(second.write_all(std::string(1 << 20, 'x')), platform::PipeError);  // no SIGPIPE
}

TEST(PipeTransport, ConnectAndListenFailures) {
    TempDir d;
    platform::PipeTransport c;
    try {
        c.connect("nobody", 0ms, d.path());
        ADD_FAILURE();
    } catch (const platform::PipeError& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
    // The time limit keeps trying until a server appears.
    platform::PipeListener late;
    std::thread t([&] {
        std::this_thread::sleep_for(60ms);
        late.listen("later", d.path());
    });
    EXPECT_NO_THROW(c.connect("later", 60000ms, d.path()));
    t.join();

    // A live endpoint is not taken over; a stale socket file is.
    platform::PipeListener second;
    try {
        second.listen("later", d.path());
        ADD_FAILURE();
    } catch (const platform::PipeError& e) {
        EXPECT_EQ(e.code(), EADDRINUSE);
    }
    const std::string stale = platform::pipe_socket_path("stale", d.path());
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, stale.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        ::close(fd);  // leaves the file behind
    }
    EXPECT_NO_THROW(second.listen("stale", d.path()));
    second.close();
    EXPECT_FALSE(fs::exists(stale));

    std::ofstream(platform::pipe_socket_path("plainfile", d.path())) << "x";
    EXPECT_THROW(second.listen("plainfile", d.path()), platform::PipeError);

    // accept: time limit, then a shutdown from another thread.
    platform::PipeListener idle;
    idle.listen("idle", d.path());
    EXPECT_EQ(idle.accept(30ms), nullptr);
    std::thread stopper([&] {
        std::this_thread::sleep_for(30ms);
        idle.shutdown();
    });
    EXPECT_EQ(idle.accept(), nullptr);
    stopper.join();
}

TEST(ProcessLauncher, DetachedStartWithNullStreams) {
    TempDir d;
    auto p = platform::ProcessLauncher::start(
        {"/bin/sh",
         {"-c", "pwd > pwd.txt; readlink /proc/$$/fd/0 > in.txt; cat /proc/$$/stat > stat.txt; "
                "exec ls /proc/self/fd > fds.txt"},
         d.path()});
    ASSERT_TRUE(p->wait_for(60s));
    EXPECT_FALSE(p->is_alive());
    ASSERT_TRUE(p->exit_status());
    EXPECT_TRUE(WIFEXITED(*p->exit_status()));
    EXPECT_EQ(WEXITSTATUS(*p->exit_status()), 0);
    EXPECT_FALSE(proc_exists(p->pid()));  // reaped, no zombie

    EXPECT_EQ(read_file(d.path() + "/pwd.txt"), fs::canonical(d.path()).string() + "\n");
    EXPECT_EQ(read_file(d.path() + "/in.txt"), "/dev/null\n");
    std::set<std::string> fds;
    std::istringstream fl(read_file(d.path() + "/fds.txt"));
    for (std::string s; fl >> s;) fds.insert(s);
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2", "3"}));  // 3: the folder ls reads
    // Own session: field 6 of /proc/<pid>/stat is the session id.
    std::istringstream st(read_file(d.path() + "/stat.txt"));
    std::string f[6];
    for (auto& x : f) st >> x;
    EXPECT_EQ(f[5], std::to_string(p->pid()));

    // Extra environment entries are added, or replace inherited ones.
    ::setenv("DM_LAUNCH_TEST_A", "old", 1);
    platform::LaunchSpec spec{"/bin/sh", {"-c", "echo \"$DM_LAUNCH_TEST_A $DM_LAUNCH_TEST_B $HOME\" > env.txt"}, d.path()};
    spec.env = {"DM_LAUNCH_TEST_A=new", "DM_LAUNCH_TEST_B=b"};
    auto e = platform::ProcessLauncher::start(spec);
    ASSERT_TRUE(e->wait_for(60s));
    ::unsetenv("DM_LAUNCH_TEST_A");
    EXPECT_EQ(read_file(d.path() + "/env.txt"), std::string("new b ") + (std::getenv("HOME") ? std::getenv("HOME") : "") + "\n");
}

TEST(ProcessLauncher, TerminateKillAndOrphans) {
    auto p = platform::ProcessLauncher::start({"/bin/sleep", {"30"}, ""});
    EXPECT_TRUE(p->is_alive());
    EXPECT_FALSE(p->wait_for(20ms));
    p->terminate();
    ASSERT_TRUE(p->wait_for(60s));
    EXPECT_FALSE(p->is_alive());
    p->kill();  // after reaping: nothing happens

    auto e = platform::ProcessLauncher::start({"/bin/sh", {"-c", "exit 3"}, ""});
    ASSERT_TRUE(e->wait_for(60s));
    EXPECT_EQ(WEXITSTATUS(*e->exit_status()), 3);

    // A handle dropped while its process runs: reaped later, no zombie stays.
    pid_t pid = 0;
    {
        auto q = platform::ProcessLauncher::start({"/bin/sleep", {"0.05"}, ""});
        pid = q->pid();
    }
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         proc_exists(pid) && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(10ms);
        platform::ProcessLauncher::reap_orphans();
    }
    EXPECT_FALSE(proc_exists(pid));

    EXPECT_THROW(platform::ProcessLauncher::start({"/nonexistent/program", {}, ""}), std::system_error);
    TempDir d;
    EXPECT_THROW(platform::ProcessLauncher::start({"/bin/true", {}, d.path() + "/missing"}), std::system_error);
}

// A process that ends by itself (the plugin server after its idle minute) is
// reaped at once, while its handle is still held and with no launcher call
// after the start; a dropped handle's process too. Children started
// otherwise are never reaped by the launcher.
TEST(ProcessLauncher, EndedProcessIsReapedWithoutAnyFurtherCall) {
    const pid_t foreign = ::fork();
    if (foreign == 0) ::_exit(7);
    ASSERT_GT(foreign, 0);
    auto held = platform::ProcessLauncher::start({"/bin/sh", {"-c", "sleep 0.2; exit 4"}, ""});
    pid_t dropped = 0;
    {
        auto q = platform::ProcessLauncher::start({"/bin/sleep", {"0.2"}, ""});
        dropped = q->pid();
    }
    // Only /proc is read meanwhile: no handle or launcher call.
    for (pid_t pid : {held->pid(), dropped}) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (proc_state(pid) != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        EXPECT_EQ(proc_state(pid), 0) << "process " << pid << " is still there (state " << proc_state(pid) << ")";
    }
    ASSERT_TRUE(held->exit_status().has_value());  // already known: reaped by the watcher
    EXPECT_EQ(WEXITSTATUS(*held->exit_status()), 4);
    EXPECT_FALSE(held->is_alive());

    // The other child is left to its parent: still a zombie, then reaped here.
    EXPECT_EQ(proc_state(foreign), 'Z');
    int st = 0;
    EXPECT_EQ(::waitpid(foreign, &st, 0), foreign);
    EXPECT_EQ(WEXITSTATUS(st), 7);
}

}  // namespace

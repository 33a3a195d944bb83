// The version log's manifest request from the main window: it runs on a
// worker under the busy pop-up, so the window keeps answering while a
// server holds the request, and the pop-up's cancel ends it.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "shell_fixture.h"
#include "sub_widget/loading_popup.h"
#include "sub_widget/version_log.h"

using namespace shelltest;

namespace {

// A loopback address that takes connections and never answers: its
// listening socket is never accepted from, so a request waits for a reply
// (or, over TLS, for the handshake) until its own time-out.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 16) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace

TEST(VersionLog, StalledRequestKeepsTheWindowAnsweringAndItsCancelEndsIt) {
    for (const char* scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        SilentServer silent;
        ASSERT_NE(silent.port(), 0);
        ShellFixture f(Options{{}, "", true});  // the pop-up reads the process-wide state
        f.version_manifest_url = [&] {
            return std::string(scheme) + "://127.0.0.1:" + std::to_string(silent.port()) +
                   "/Duskmere/version_ctrl/version.json";
        };
        // Far longer than the test waits: only the cancel can end it in time.
        f.version_request_timeout_s = 60.0;
        UIFunctions& w = f.completed_window();
        Variables& v = f.vars();
        v.loading_cancel_thread_id = 0;

        // A timer of the GUI thread, and the user's cancel once it has kept
        // firing for about two seconds of the request.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        int ticks_at_cancel = -1;
        QElapsedTimer since_cancel;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (since_cancel.isValid() || v.loading_cancel_thread_id == 0 || ticks < 100) return;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* p = qobject_cast<Loading_Popup*>(top);
                if (!p || !p->isVisible() || p->btn_close->isHidden()) continue;
                ticks_at_cancel = ticks;
                since_cancel.start();
                p->btn_close->click();
                return;
            }
        });
        user.start(20);

        w.open_version_log();  // returns once the pop-up has closed

        ASSERT_TRUE(since_cancel.isValid()) << "the window stopped answering during the request\n" << f.log();
        EXPECT_GE(ticks_at_cancel, 100);
        EXPECT_LT(since_cancel.elapsed(), 30000) << "the cancel did not end the request";
        EXPECT_FALSE(w.version_log_win->isVisible());
        EXPECT_TRUE(f.messages->boxes.empty());  // a cancel is not a failure to report
        EXPECT_EQ(f.count_in_log("user cancel Loading_Popup window"), 1) << f.log();
        EXPECT_EQ(f.count_in_log("version log: request cancelled"), 1) << f.log();
    }
}

#include "x11_screen_grabber.h"

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <opencv2/imgproc.hpp>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <sstream>

namespace platform::x11 {

struct X11ScreenGrabber::Shm {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    int width = 0;
    int height = 0;
};

namespace {

int mask_shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

int mask_bits(unsigned long mask) {
    int n = 0;
    while (mask) {
        n += mask & 1;
        mask >>= 1;
    }
    return n;
}

std::string rect_text(const Rect& r) {
    std::ostringstream s;
    s << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
    return s.str();
}

}  // namespace

void ximage_to_bgr(XImage* img, cv::Mat& out) {
    out.create(img->height, img->width, CV_8UC3);
    if (img->bits_per_pixel == 32 && img->byte_order == LSBFirst && img->red_mask == 0xff0000 &&
        img->green_mask == 0x00ff00 && img->blue_mask == 0x0000ff) {
        // Bytes in memory: blue, green, red, pad.
        const cv::Mat bgra(img->height, img->width, CV_8UC4, img->data, static_cast<size_t>(img->bytes_per_line));
        cv::cvtColor(bgra, out, cv::COLOR_BGRA2BGR);
        return;
    }
    const int rs = mask_shift(img->red_mask), gs = mask_shift(img->green_mask), bs = mask_shift(img->blue_mask);
    const int rb = mask_bits(img->red_mask), gb = mask_bits(img->green_mask), bb = mask_bits(img->blue_mask);
    auto scale = [](unsigned long v, int bits) -> unsigned char {
        if (bits <= 0) return 0;
        const unsigned long max = (1ul << bits) - 1;
        return static_cast<unsigned char>((v * 255 + max / 2) / max);
    };
    for (int y = 0; y < img->height; ++y) {
        auto* row = out.ptr<unsigned char>(y);
        for (int x = 0; x < img->width; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            row[3 * x + 0] = scale((p & img->blue_mask) >> bs, bb);
            row[3 * x + 1] = scale((p & img->green_mask) >> gs, gb);
            row[3 * x + 2] = scale((p & img->red_mask) >> rs, rb);
        }
    }
}

cv::Mat ximage_to_bgr(XImage* img) {
    cv::Mat out;
    ximage_to_bgr(img, out);
    return out;
}

X11ScreenGrabber::X11ScreenGrabber(std::unique_ptr<Connection> conn, bool try_shm) : conn_(std::move(conn)) {
    std::lock_guard lk(conn_->mu);
    shm_ok_ = try_shm && XShmQueryExtension(conn_->dpy) == True;
    int ev = 0, err = 0, major = 0, minor = 0;
    if (XCompositeQueryExtension(conn_->dpy, &ev, &err) == True) {
        // Naming a window's pixmap needs version 0.2.
        XCompositeQueryVersion(conn_->dpy, &major, &minor);
        has_composite_ = major > 0 || minor >= 2;
    }
}

X11ScreenGrabber::~X11ScreenGrabber() {
    std::lock_guard lk(conn_->mu);
    release_shm();
}

void X11ScreenGrabber::release_shm() {
    if (!shm_) return;
    ErrorTrap trap(*conn_);
    XShmDetach(conn_->dpy, &shm_->info);
    XSync(conn_->dpy, False);
    if (shm_->image) {
        shm_->image->data = nullptr;  // the segment is not Xlib's to free
        XDestroyImage(shm_->image);
    }
    if (shm_->info.shmaddr) shmdt(shm_->info.shmaddr);
    shm_.reset();
}

bool X11ScreenGrabber::grab_shm(const Rect& r, cv::Mat& out, std::string& error) {
    Connection& c = *conn_;
    const int w = r.width(), h = r.height();
    if (!shm_ || shm_->width != w || shm_->height != h) {
        release_shm();
        auto s = std::make_unique<Shm>();
        const int scr = DefaultScreen(c.dpy);
        s->image = XShmCreateImage(c.dpy, DefaultVisual(c.dpy, scr), DefaultDepth(c.dpy, scr), ZPixmap, nullptr,
                                   &s->info, w, h);
        if (!s->image) {
            error = "XShmCreateImage failed";
            return false;
        }
        s->info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(s->image->bytes_per_line) * h, IPC_CREAT | 0600);
        if (s->info.shmid < 0) {
            XDestroyImage(s->image);
            error = "shmget failed";
            return false;
        }
        s->info.shmaddr = static_cast<char*>(shmat(s->info.shmid, nullptr, 0));
        if (s->info.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(s->info.shmid, IPC_RMID, nullptr);
            XDestroyImage(s->image);
            error = "shmat failed";
            return false;
        }
        s->image->data = s->info.shmaddr;
        s->info.readOnly = False;
        s->width = w;
        s->height = h;
        bool attached = false;
        {
            ErrorTrap trap(c);
            attached = XShmAttach(c.dpy, &s->info) && !trap.failed();
        }
        shmctl(s->info.shmid, IPC_RMID, nullptr);  // freed once both sides detach
        if (!attached) {
            s->image->data = nullptr;
            XDestroyImage(s->image);
            shmdt(s->info.shmaddr);
            error = "the X server cannot attach shared memory";
            return false;
        }
        shm_ = std::move(s);
    }
    {
        ErrorTrap trap(c, ErrorTrap::ForReply{});
        if (!XShmGetImage(c.dpy, c.root, shm_->image, r.left, r.top, AllPlanes) || trap.reply_failed()) {
            error = "XShmGetImage failed: " + trap.message();
            return false;
        }
    }
    ximage_to_bgr(shm_->image, out);
    return true;
}

bool X11ScreenGrabber::grab_locked(const Rect& r, cv::Mat& out, std::string& error) {
    Connection& c = *conn_;
    if (r.width() <= 0 || r.height() <= 0) {
        error = "empty grab region " + rect_text(r);
        return false;
    }
    const int scr = DefaultScreen(c.dpy);
    const int sw = DisplayWidth(c.dpy, scr), sh = DisplayHeight(c.dpy, scr);
    if (r.left < 0 || r.top < 0 || r.right > sw || r.bottom > sh) {
        error = "grab region " + rect_text(r) + " is not inside the screen (" + std::to_string(sw) + " x " +
                std::to_string(sh) + ")";
        return false;
    }
    if (shm_ok_) {
        std::string shm_error;
        if (grab_shm(r, out, shm_error)) return true;
        shm_ok_ = false;  // fall back for good
        release_shm();
    }
    XImage* img = nullptr;
    {
        ErrorTrap trap(c, ErrorTrap::ForReply{});
        img = XGetImage(c.dpy, c.root, r.left, r.top, static_cast<unsigned>(r.width()),
                        static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
        if (!img || trap.reply_failed()) {
            if (img) XDestroyImage(img);
            error = "XGetImage failed: " + trap.message();
            return false;
        }
    }
    ximage_to_bgr(img, out);
    XDestroyImage(img);
    return true;
}

void X11ScreenGrabber::set_error(const std::string& e) {
    std::lock_guard lk(err_mu_);
    errors_[std::this_thread::get_id()] = e;
}

cv::Mat X11ScreenGrabber::grab(const Rect& screen_region) {
    cv::Mat m;
    if (!grab_into(screen_region, m)) m.release();
    return m;
}

bool X11ScreenGrabber::grab_into(const Rect& screen_region, cv::Mat& out) {
    std::string error;
    bool ok = false;
    try {
        std::lock_guard lk(conn_->mu);
        ok = grab_locked(screen_region, out, error);
    } catch (const std::exception& e) {
        error = e.what();
        ok = false;
    }
    set_error(ok ? std::string() : error);
    return ok;
}

cv::Mat X11ScreenGrabber::grab_window_client(WindowId id) {
    std::string error;
    cv::Mat m;
    try {
        std::lock_guard lk(conn_->mu);
        const Rect r = x11::client_rect(*conn_, static_cast<::Window>(id));
        if (r.iconified())
            error = describe(id) + " is iconified";
        else if (!grab_locked(r, m, error))
            m.release();
    } catch (const std::exception& e) {
        error = e.what();
        m.release();
    }
    set_error(m.empty() ? error : std::string());
    return m;
}

cv::Mat X11ScreenGrabber::grab_contents_locked(WindowId id, const Rect& r, std::string& error) {
    Connection& c = *conn_;
    const ::Window w = static_cast<::Window>(id);
    ErrorTrap trap(c);
    XWindowAttributes a{};
    if (id == kNoWindow || !XGetWindowAttributes(c.dpy, w, &a) || trap.failed()) {
        error = describe(id) + " does not exist";
        return {};
    }
    if (is_iconified(c, w)) {
        error = describe(id) + " is iconified";
        return {};
    }
    if (a.map_state != IsViewable) {
        error = describe(id) + " is not mapped";
        return {};
    }
    if (r.width() <= 0 || r.height() <= 0 || r.left < 0 || r.top < 0 || r.right > a.width || r.bottom > a.height) {
        error = "region " + rect_text(r) + " is not inside the client area (" + std::to_string(a.width) + " x " +
                std::to_string(a.height) + ")";
        return {};
    }
    if (!has_composite_) {
        error = "the X display has no Composite extension (0.2 or later): a covered window cannot be captured";
        return {};
    }
    if (std::find(redirected_.begin(), redirected_.end(), w) == redirected_.end()) {
        XCompositeRedirectWindow(c.dpy, w, CompositeRedirectAutomatic);
        if (trap.failed()) {
            error = "cannot keep " + describe(id) + " off-screen: " + trap.message();
            return {};
        }
        // Parts covered until now hold someone else's pixels: have the
        // window paint itself again, into its own pixmap this time.
        XClearArea(c.dpy, w, 0, 0, 0, 0, True);
        redirected_.push_back(w);
        if (redirected_.size() > 64) redirected_.erase(redirected_.begin());
    }
    const Pixmap pixmap = XCompositeNameWindowPixmap(c.dpy, w);
    XSync(c.dpy, False);
    if (trap.failed()) {
        error = "no off-screen pixmap for " + describe(id) + ": " + trap.message();
        return {};
    }
    // The pixmap includes the border; the client area starts inside it.
    const int bw = a.border_width;
    XImage* img = XGetImage(c.dpy, pixmap, bw + r.left, bw + r.top, static_cast<unsigned>(r.width()),
                            static_cast<unsigned>(r.height()), AllPlanes, ZPixmap);
    const bool failed = !img || trap.failed();
    XFreePixmap(c.dpy, pixmap);
    if (failed) {
        if (img) XDestroyImage(img);
        error = "XGetImage of the window pixmap failed: " + trap.message();
        return {};
    }
    // An image of a pixmap carries no colour masks: they are the window's.
    img->red_mask = a.visual->red_mask;
    img->green_mask = a.visual->green_mask;
    img->blue_mask = a.visual->blue_mask;
    cv::Mat out = ximage_to_bgr(img);
    XDestroyImage(img);
    return out;
}

cv::Mat X11ScreenGrabber::grab_window_contents(WindowId id, const Rect& client_region) {
    std::string error;
    cv::Mat m;
    try {
        std::lock_guard lk(conn_->mu);
        m = grab_contents_locked(id, client_region, error);
    } catch (const std::exception& e) {
        error = e.what();
        m.release();
    }
    set_error(m.empty() ? error : std::string());
    return m;
}

std::string X11ScreenGrabber::last_error() const {
    std::lock_guard lk(err_mu_);
    auto it = errors_.find(std::this_thread::get_id());
    return it == errors_.end() ? std::string() : it->second;
}

}  // namespace platform::x11

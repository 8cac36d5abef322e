#include "display/x11_screen.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "display/screen_driver.h"
#include "display/screen_image.h"
#include "display/windows.h"
#include "test_support.h"

#ifdef ZV_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zv {
namespace {

// A virtual X server for the tests of this file: started once, on a display number it picks
// itself (-displayfd), and stopped at the end. Tests skip when it cannot run.
class VirtualServer {
 public:
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      freopen("/dev/null", "w", stderr);  // its notes on the displays it tried
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) return false;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      stop();
      return false;
    }
    name_ = ":" + number;
    return true;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

VirtualServer* g_server = nullptr;

// A window screen of mode c (640 x 200) on the virtual server, and a second connection that
// looks at it as another client would.
class X11Screen : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_server = new VirtualServer;
    if (!g_server->start()) {
      delete g_server;
      g_server = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (g_server) g_server->stop();
    delete g_server;
    g_server = nullptr;
  }
  void SetUp() override {
    if (g_server == nullptr)
      GTEST_SKIP() << "Xvfb could not be started (scripts/deps.sh installs it)";
    test::reset_runtime_bare();
    init_display();
    const char* d = std::getenv("DISPLAY");
    saved_display_ = d ? d : "";
    setenv("DISPLAY", g_server->name().c_str(), 1);
    unsetenv("ZVSCREEN");
    choose_screen_mode('c', false);
    viewer_ = XOpenDisplay(g_server->name().c_str());
    ASSERT_NE(viewer_, nullptr);
  }
  void TearDown() override {
    if (g_server == nullptr) return;
    finish_screen();
    XCloseDisplay(viewer_);
    if (saved_display_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", saved_display_.c_str(), 1);
    }
  }

  // Answers the screen's events until the viewer sees the window showing exactly the kept
  // image (true), or gives up after about two seconds.
  bool window_shows_image() {
    for (int attempt = 0; attempt < 200; ++attempt) {
      x11_handle_events();
      if (captured_equals_image()) return true;
      usleep(10000);
    }
    return false;
  }
  bool captured_equals_image() {
    const ::Window w = g_x11_screen.window;
    XWindowAttributes a;
    if (w == 0 || !XGetWindowAttributes(viewer_, w, &a) || a.map_state != IsViewable) return false;
    XImage* im = XGetImage(viewer_, w, 0, 0, 640, 200, AllPlanes, ZPixmap);
    if (im == nullptr) return false;
    const unsigned long black = BlackPixel(viewer_, DefaultScreen(viewer_));
    bool same = true;
    for (int y = 0; y < 200 && same; ++y)
      for (int x = 0; x < 640 && same; ++x)
        same = (XGetPixel(im, x, y) == black) == (image_pixel(x, y) == 1);
    XDestroyImage(im);
    return same;
  }
  void paint_square() {
    blank_rectangle(0, 640, 0, 200);
    const int16_t runs[] = {100, 140};
    for (int r = 50; r < 90; ++r) paint_row(r, 1, runs, 1);
    update_screen();
  }

  Display* viewer_ = nullptr;
  std::string saved_display_;
};

TEST_F(X11Screen, AWindowShowsThePaintedRows) {
  ASSERT_TRUE(start_screen());
  ASSERT_EQ(g_screen_driver.back_end, SCREEN_X11);
  paint_square();
  EXPECT_TRUE(window_shows_image());
  EXPECT_EQ(image_pixel(100, 50), 1);
  EXPECT_EQ(image_pixel(140, 50), 0);
}

TEST_F(X11Screen, ExposureRepaintsFromTheKeptImage) {
  ASSERT_TRUE(start_screen());
  paint_square();
  ASSERT_TRUE(window_shows_image());
  // unmapping loses the contents (the server keeps no backing store); mapping again exposes
  XUnmapWindow(viewer_, g_x11_screen.window);
  XSync(viewer_, False);
  XMapWindow(viewer_, g_x11_screen.window);
  XSync(viewer_, False);
  EXPECT_TRUE(window_shows_image());
}

TEST_F(X11Screen, TheRunSurvivesTheWindowManagerClosingTheWindow) {
  ASSERT_TRUE(start_screen());
  paint_square();
  ASSERT_TRUE(window_shows_image());
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = g_x11_screen.window;
  e.xclient.message_type = XInternAtom(viewer_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(viewer_, "WM_DELETE_WINDOW", False));
  XSendEvent(viewer_, g_x11_screen.window, False, NoEventMask, &e);
  XSync(viewer_, False);
  for (int attempt = 0; attempt < 200 && g_x11_screen.window != 0; ++attempt) {
    x11_handle_events();
    usleep(10000);
  }
  ASSERT_EQ(g_x11_screen.window, 0u);
  const int16_t runs[] = {0, 10};
  paint_row(0, 1, runs, 1);  // drawing goes on into the kept image
  update_screen();
  EXPECT_EQ(image_pixel(5, 0), 1);
  blank_rectangle(300, 310, 0, 10);  // a window opening brings a new window
  update_screen();
  EXPECT_NE(g_x11_screen.window, 0u);
  EXPECT_TRUE(window_shows_image());
}

#ifdef ZV_HAVE_XIO_EXIT_HANDLER
TEST_F(X11Screen, TheRunSurvivesTheServerGoingAway) {
  VirtualServer doomed;
  ASSERT_TRUE(doomed.start());
  setenv("DISPLAY", doomed.name().c_str(), 1);
  ASSERT_TRUE(start_screen());
  paint_square();
  doomed.stop();
  const int16_t runs[] = {0, 10};
  for (int k = 0; k < 20 && !g_x11_screen.connection_lost; ++k) {
    paint_row(k, 1, runs, 1);
    update_screen();
    usleep(10000);
  }
  EXPECT_TRUE(g_x11_screen.connection_lost);
  EXPECT_EQ(x11_connection_fd(), -1);
  blank_rectangle(0, 10, 0, 10);  // no new window on a lost connection, and no crash
  const int16_t later[] = {20, 30};
  paint_row(150, 1, later, 1);
  update_screen();
  EXPECT_EQ(g_x11_screen.window, 0u);
  EXPECT_EQ(image_pixel(25, 150), 1);  // the kept image goes on
}
#endif

}  // namespace
}  // namespace zv
#endif

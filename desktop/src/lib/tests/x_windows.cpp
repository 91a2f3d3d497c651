/*
 * Watches and closes windows of other processes through one Xlib connection opened with the
 * object. window_of() repeats State::find(), which scans the direct children of the root window,
 * and the id it returns is what close() takes. Callers check open() first, since the other calls
 * need a live connection.
 */
#include "x_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>

namespace quillet::testing {

namespace {

// Windows of other programs come and go while the tree is read; Xlib's default
// handler would end the test on such an error.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

struct XDisplay::State {
  Display* display = XOpenDisplay(nullptr);

  Atom atom(const char* name) { return XInternAtom(display, name, False); }

  std::optional<std::string> property(Window w, const char* name, Atom type) {
    Atom actual;
    int format;
    unsigned long count, rest;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so 1 << 16 allows 256 KiB. Xlib returns format 32 items as an
    // array of unsigned long, even where long has 64 bits; the first one becomes decimal text.
    if (XGetWindowProperty(display, w, atom(name), 0, 1 << 16, False, type, &actual, &format, &count, &rest,
                           &data) != Success ||
        !data)
      return std::nullopt;
    std::string value;
    if (format == 8)
      value.assign(reinterpret_cast<char*>(data), count);
    else if (format == 32 && count > 0)
      value = std::to_string(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return value;
  }

  std::optional<SeenWindow> find(int pid) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    // Waits for the server to handle all earlier requests, so the scan sees their effects.
    XSync(display, False);
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
      return std::nullopt;
    std::optional<SeenWindow> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes attrs;
      if (!XGetWindowAttributes(display, children[i], &attrs) || attrs.map_state != IsViewable) continue;
      // property() gives the number as text, so the pid is compared as text; a window without the
      // property never matches.
      if (property(children[i], "_NET_WM_PID", XA_CARDINAL) != std::to_string(pid)) continue;
      const auto title = property(children[i], "_NET_WM_NAME", atom("UTF8_STRING"));
      if (!title) continue;
      SeenWindow w{children[i], *title, attrs.width, attrs.height, 0, 0};
      XSizeHints hints{};
      long supplied = 0;
      // The flag tells whether the window set a minimum at all; otherwise both fields stay 0.
      if (XGetWMNormalHints(display, children[i], &hints, &supplied) && (hints.flags & PMinSize)) {
        w.min_width = hints.min_width;
        w.min_height = hints.min_height;
      }
      found = w;
    }
    // The loop ends through its condition, not a return, so the child list is freed on a match
    // too.
    if (children) XFree(children);
    return found;
  }
};

// The error handler applies to the whole process, not just to this connection.
XDisplay::XDisplay() : state_(std::make_unique<State>()) { XSetErrorHandler(ignore_errors); }

XDisplay::~XDisplay() {
  if (state_->display) XCloseDisplay(state_->display);
}

bool XDisplay::open() const { return state_->display != nullptr; }

std::optional<SeenWindow> XDisplay::window_of(int pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // A limit of zero returns empty without a single look.
  while (std::chrono::steady_clock::now() < end) {
    if (auto w = state_->find(pid)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

void XDisplay::close(unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  // Asks the window to close through its own protocol instead of destroying it, so the program can
  // run its normal shutdown.
  e.xclient.message_type = state_->atom("WM_PROTOCOLS");
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(state_->atom("WM_DELETE_WINDOW"));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(state_->display, window, False, NoEventMask, &e);
  // Xlib buffers requests; without a flush the event could wait unsent.
  XFlush(state_->display);
}

}  // namespace quillet::testing

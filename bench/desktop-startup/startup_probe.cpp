// Starts a program and reports, as "<first paint ms> <pss KiB>", the time from
// exec until its window first shows something other than one flat colour, and
// the proportional memory of its process tree once it has settled.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool has_pid(Display* d, Window w, pid_t pid) {
  Atom type;
  int format;
  unsigned long count, rest;
  unsigned char* data = nullptr;
  const Atom prop = XInternAtom(d, "_NET_WM_PID", False);
  if (XGetWindowProperty(d, w, prop, 0, 1, False, XA_CARDINAL, &type, &format, &count, &rest, &data) !=
          Success ||
      !data)
    return false;
  const bool match = count == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
  XFree(data);
  return match;
}

Window mapped_window_of(Display* d, pid_t pid) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width > 100 &&
        has_pid(d, children[i], pid))
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// Painted: at least a few pixels differ from the window's first pixel.
bool painted(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return false;
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  int differing = 0;
  for (int y = 0; y < a.height && differing < 20; y += 2)
    for (int x = 0; x < a.width && differing < 20; x += 2)
      if (XGetPixel(image, x, y) != first) ++differing;
  XDestroyImage(image);
  return differing >= 20;
}

std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> result;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    const pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state;
    pid_t ppid;
    rest >> state >> ppid;
    result[pid] = ppid;
  }
  closedir(proc);
  return result;
}

std::vector<pid_t> tree_of(pid_t root) {
  const auto all = parents();
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, ppid] : all)
      if (ppid == tree[i]) tree.push_back(pid);
  return tree;
}

long pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string key; rollup >> key;) {
    long value;
    if (key == "Pss:" && rollup >> value) return value;
    rollup.ignore(1 << 10, '\n');
  }
  return 0;
}

}  // namespace

// A window may go away or change while it is read; such errors are not fatal here.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_probe <program> [args...]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The program's output must not hold the caller's pipe open.
    freopen("/dev/null", "w", stdout);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  const auto limit = start + std::chrono::seconds(60);
  Window w = 0;
  double paint_ms = -1;
  while (Clock::now() < limit) {
    XSync(d, False);
    if (!w) w = mapped_window_of(d, pid);
    if (w && painted(d, w)) {
      paint_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Let the page settle before memory is read.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  long pss = 0;
  const auto tree = tree_of(pid);
  for (pid_t p : tree) pss += pss_kib(p);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) kill(*it, SIGKILL);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(d);
  if (paint_ms < 0) {
    std::fprintf(stderr, "the window never painted\n");
    return 1;
  }
  std::printf("%.1f %ld\n", paint_ms, pss);
  return 0;
}

// The real program as a user starts it: its window, its end and its exit status.

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quillet/lib/run.hpp"
#include "x_windows.hpp"

namespace {

// The real program, started as a user would start it.
class Program {
 public:
  // Gives the child a fresh home for its data and cache, so runs don't see each other's storage or
  // the user's.
  explicit Program(std::vector<std::string> args = {}, bool with_display = true) {
    home_ = g_dir_make_tmp("quillet-run-XXXXXX", nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view v(*e);
      // The inherited entries are dropped before new ones are appended, so no name appears twice.
      // Without a display, both the X11 and the Wayland variable must go, or GTK could still
      // connect.
      if (v.starts_with("XDG_DATA_HOME=") || v.starts_with("XDG_CACHE_HOME=") ||
          (!with_display && (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY="))))
        continue;
      env.emplace_back(v);
    }
    env.push_back("XDG_DATA_HOME=" + home_ + "/data");
    env.push_back("XDG_CACHE_HOME=" + home_ + "/cache");
    env.push_back("NO_AT_BRIDGE=1");
    std::vector<std::string> argv = {QUILLET_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // These arrays point into argv and env, so the pointers are taken once both vectors are
    // complete; a later push_back could move the strings.
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    GError* error = nullptr;
    int err_fd = -1;
    // Leaving the child unreaped by GLib lets waitpid() collect its status. Of the three standard
    // streams, stderr alone gets a pipe.
    if (!g_spawn_async_with_pipes(nullptr, cargv.data(), cenv.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, nullptr, &err_fd, &error))
      throw std::runtime_error(error->message);
    stderr_fd_ = err_fd;
  }
  ~Program() {
    // A child already collected by wait_exit() is skipped, because its process id may belong to
    // another process by then. Waiting after the kill also ensures the program has stopped writing
    // before its home is removed.
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stderr_fd_ >= 0) close(stderr_fd_);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  GPid pid() const { return pid_; }

  // The exit status, once the program ended within the limit.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Polls every 20 ms. The status is kept, so a later call returns it at once; an end by signal
    // gives -1, and a program still running gives an empty result.
    while (!status_ && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }

  // Reads until the writing end closes, so it blocks while the program runs; call it after
  // wait_exit(). The text is consumed, and a second call returns nothing.
  std::string error_output() const {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(stderr_fd_, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    return text;
  }

 private:
  std::string home_;
  GPid pid_ = 0;
  int stderr_fd_ = -1;
  // Set once the child has been reaped; from then on pid_ must not be waited for or killed.
  std::optional<int> status_;
};

// The shell as the program configures it, with a setup hook that fails.
void run_with_failing_setup() {
  quillet::shell::Builder builder;
  quillet::configure(builder);
  // Builder holds one setup hook, so this call replaces the tray hook that configure() attached.
  builder.setup([](quillet::shell::Application&) -> quillet::shell::Failure { return "no tray picture"; });
  auto built = builder.build(quillet::inner(quillet::embedded_assets()));
  if (built.app) built.app->run();
}

TEST(SetupHookDeathTest, AFailingSetupHookStopsTheProgramWithItsError) {
  // build() succeeds here; the hook fails later, in the first callback of the main loop.
  EXPECT_EXIT(run_with_failing_setup(), ::testing::ExitedWithCode(101),
              "the setup hook failed: no tray picture");
}

TEST(Program, ShowsTheMainWindowAndEndsWhenItCloses) {
  quillet::testing::XDisplay display;
  ASSERT_TRUE(display.open()) << "needs a display";
  // Arguments change nothing, not even GTK's own options.
  Program first({"--display=:4242", "--help"});
  Program second;
  // Windows are matched by process id, because both programs show the same title.
  const auto w1 = display.window_of(first.pid(), std::chrono::seconds(20));
  const auto w2 = display.window_of(second.pid(), std::chrono::seconds(20));
  ASSERT_TRUE(w1 && w2);
  for (const auto& w : {*w1, *w2}) {
    EXPECT_EQ(w.title, "K\u0432\u0438\u043b\u043b\u0435\u0442");
    EXPECT_EQ(w.width, 1180);
    EXPECT_EQ(w.height, 760);
    EXPECT_EQ(w.min_width, 360);
    EXPECT_EQ(w.min_height, 520);
  }
  // Closing one program's window ends that program only.
  display.close(w1->id);
  EXPECT_EQ(first.wait_exit(std::chrono::seconds(10)), 0);
  // An empty result after 300 ms means that the second program is still running.
  EXPECT_FALSE(second.wait_exit(std::chrono::milliseconds(300)).has_value());
  display.close(w2->id);
  EXPECT_EQ(second.wait_exit(std::chrono::seconds(10)), 0);
}

TEST(Program, WithoutADisplayStopsWithStatus101) {
  Program program({}, false);
  EXPECT_EQ(program.wait_exit(std::chrono::seconds(20)), 101);
  // Safe to read to the end because the program has already exited. The comparison is exact, so
  // any extra warning on stderr fails it.
  EXPECT_EQ(program.error_output(), "building the application failed: cannot open the display\n");
}

}  // namespace

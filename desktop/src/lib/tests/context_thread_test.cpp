// The context thread of start-up.

#include "quillet/lib/context_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

TEST(ContextThread, BuildsOnItsOwnThreadWithAnEightMebibyteStack) {
  // Both variables are written on the other thread and read after build_context_on_thread() has
  // joined it, so they need no lock.
  std::size_t stack = 0;
  std::thread::id builder_thread;
  const auto context = quillet::build_context_on_thread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    builder_thread = std::this_thread::get_id();
    quillet::ApplicationContext c;
    c.identifier = "built";
    return c;
  });
  EXPECT_EQ(context.identifier, "built");
  EXPECT_NE(builder_thread, std::this_thread::get_id());
  // At least, not exactly: the system may round the stack size up.
  EXPECT_GE(stack, std::size_t(8 * 1024 * 1024));
}

// The statement runs in a child process, so its exit leaves the test program running. The pattern
// is matched against what the child wrote to stderr.
TEST(ContextThreadDeathTest, AFailingBuilderEndsStartUpWithStatus101) {
  EXPECT_EXIT(quillet::build_context_on_thread(
                  []() -> quillet::ApplicationContext { throw std::runtime_error("table is damaged"); }),
              ::testing::ExitedWithCode(101),
              "thread 'context-builder' failed: table is damaged\nfailed to create the generated application "
              "context");
}

// Leaves too little address space for an 8 MiB stack, then starts the thread.
void build_without_room_for_the_stack() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  // The first field of statm is the address space in use, in pages. With 10000 pages of 4096 bytes
  // the limit is 40960000 + 2097152 = 43057152, which leaves 2 MiB where the stack needs 8. The
  // limit applies to the whole process, so this function belongs in a death test's child.
  const rlim_t limit = pages * sysconf(_SC_PAGESIZE) + 2 * 1024 * 1024;
  rlimit r{limit, limit};
  setrlimit(RLIMIT_AS, &r);
  quillet::build_context_on_thread([] { return quillet::ApplicationContext{}; });
}

TEST(ContextThreadDeathTest, AThreadThatCannotStartEndsStartUpWithStatus101) {
  EXPECT_EXIT(build_without_room_for_the_stack(), ::testing::ExitedWithCode(101),
              "unable to create thread with 8MiB stack: ");
}

}  // namespace

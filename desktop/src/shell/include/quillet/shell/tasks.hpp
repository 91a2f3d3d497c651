#pragma once
// Worker threads for commands that must not hold up the main thread, and the
// way back: GTK, the webview and the tray may only be touched on the main thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet::shell {

class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned workers = 0);  // 0: one per processor, at least two
  ~TaskRuntime();                              // finishes the queued tasks, then joins
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs the task on a worker thread; nobody waits for it. The task may own
  // move-only things such as a command call.
  template <class Task>
  void spawn(Task task) {
    auto owned = std::make_shared<Task>(std::move(task));
    enqueue([owned] { (*owned)(); });
  }

 private:
  void enqueue(std::function<void()> task);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Queues the function on the main loop without waiting; on the main thread
// itself it runs at once.
void post_to_main(std::function<void()> fn);

bool on_main_thread();

// Runs the function on the main thread and waits for its result.
template <class Fn>
auto run_on_main(Fn fn) -> decltype(fn()) {
  using Result = decltype(fn());
  if (on_main_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(fn));
  auto result = task->get_future();
  post_to_main([task] { (*task)(); });
  return result.get();
}

}  // namespace quillet::shell

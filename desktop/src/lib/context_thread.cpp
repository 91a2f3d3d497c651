/*
 * Runs the builder on a pthread and hands its result back through a Job on the caller's stack. The
 * caller joins before it looks at the Job, so no lock is needed.
 */
#include "quillet/lib/context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace quillet {
namespace {

// Exactly 15 characters, the longest thread name Linux accepts.
constexpr const char* kThreadName = "context-builder";

struct Job {
  const std::function<ApplicationContext()>* build;
  std::optional<ApplicationContext> context;
  std::string error;
};

// No exception may leave a thread's start routine, so each one ends up as text in the Job.
void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  pthread_setname_np(pthread_self(), kThreadName);
  try {
    job->context = (*job->build)();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

[[noreturn]] void fail() {
  std::fflush(stderr);
  std::exit(kStartupFailureStatus);
}

}  // namespace

ApplicationContext build_context_on_thread(const std::function<ApplicationContext()>& build) {
  Job job{&build, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // pthread_create returns its error number, so rc is used here, not errno.
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    fail();
  }
  pthread_join(thread, nullptr);
  // The empty context marks the failure; the error text itself could be empty.
  if (!job.context) {
    std::fprintf(stderr, "thread '%s' failed: %s\n", kThreadName, job.error.c_str());
    std::fprintf(stderr, "failed to create the generated application context\n");
    fail();
  }
  return std::move(*job.context);
}

}  // namespace quillet

#pragma once
// Long-lived threads for the work of the pipeline's dictations: opening the
// microphone, the level meter with the recording's time limit, the speech
// task and the processing after stop. Creating a thread costs milliseconds,
// so the threads are started once and reused; a dictation normally creates
// none.
//
// A task never queues behind another: it goes to an idle thread, and only
// when every thread is busy (a late task of an earlier dictation still runs)
// is another one started, which then stays. Tasks may wait for each other
// (processing waits for the speech task) without deadlock.
//
// Thread safety: run() from any thread, also from one of the tasks. The
// destructor lets every task handed over finish, then joins the threads; it
// must not run on one of them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quor {

class WorkerThreads {
 public:
  // Starts `count` threads at once, named `name` (at most 15 characters)
  // for the system's thread lists.
  WorkerThreads(std::size_t count, std::string name);
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs `task` on an idle thread, starting a new one when none is idle.
  void run(std::move_only_function<void()> task);

  // Threads started so far (they never end before the destructor).
  [[nodiscard]] std::size_t thread_count() const;

 private:
  void start_thread_locked();
  void loop();

  const std::string name_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::move_only_function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;  // threads not running a task
  bool stopping_ = false;
};

}  // namespace quor

#pragma once
// The threads one owner starts for work that runs on its own (a dictation's
// speech task, level emitter, processing). Finished threads are joined when
// the next one starts; join_all() waits for the rest.
//
// Thread safety: spawn() and join_all() from any thread, but never join_all()
// from one of the set's own threads.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace quor {

class ThreadSet {
 public:
  ThreadSet() = default;
  ~ThreadSet() { join_all(); }
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;

  void spawn(std::move_only_function<void()> fn) {
    std::list<Entry> finished;
    {
      std::lock_guard lock(mu_);
      for (auto it = entries_.begin(); it != entries_.end();) {
        auto next = std::next(it);
        if (it->done->load()) finished.splice(finished.end(), entries_, it);
        it = next;
      }
      auto done = std::make_shared<std::atomic<bool>>(false);
      entries_.push_back(Entry{std::thread([fn = std::move(fn), done]() mutable {
                                 fn();
                                 done->store(true);
                               }),
                               done});
    }
    for (auto& e : finished) e.thread.join();
  }

  // Joins every thread, also those started while it waits.
  void join_all() {
    for (;;) {
      std::list<Entry> all;
      {
        std::lock_guard lock(mu_);
        all.swap(entries_);
      }
      if (all.empty()) return;
      for (auto& e : all) e.thread.join();
    }
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mu_;
  std::list<Entry> entries_;
};

}  // namespace quor

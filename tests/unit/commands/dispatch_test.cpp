/*
 * Drives the dispatcher and its responders directly, with small bodies in place of real commands.
 * A Call makes invocations whose responders write into its list of answers, and each test picks a
 * function that starts tasks: inline, on a real pool, or one that refuses. What is checked is the
 * way from dispatch() to a single answer, whether the body returns, fails, throws, answers later
 * or is cut off by shutdown. Answers may arrive on pool threads, so tests that use a pool wait for
 * them or end the pool before they read the list.
 */
#include "commands/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "runtime/task_pool.h"

namespace quor::commands {
namespace {

// The thread is recorded along with the answer so that a test can tell a pool thread from its own.
struct Answer {
  bool ok = false;
  Json value;
  std::thread::id thread;
};

// An invocation whose answers are recorded.
struct Call {
  std::vector<Answer> answers;
  std::mutex mu;
  std::condition_variable cv;
  // The callback captures this, so the Call must outlive every responder made from it, including
  // copies still held by queued tasks.
  Invocation make(std::string name, Json args = Json::object()) {
    return Invocation{std::move(name), std::move(args), "main", std::make_shared<Responder>([this](bool ok, Json v) {
                        std::lock_guard lock(mu);
                        answers.push_back({ok, std::move(v), std::this_thread::get_id()});
                        cv.notify_all();
                      })};
  }
  // Waits until `n` answers have come (a generous deadline, so a lost answer
  // fails the test instead of hanging it).
  bool wait_for(size_t n) {
    std::unique_lock lock(mu);
    // The test is for at least n answers, so a surplus does not hang the wait; callers check the
    // exact count afterwards.
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return answers.size() >= n; });
  }
};

TEST(Responder, AnswersOnceAndRejectsWhenDropped) {
  Call call;
  {
    // The block ends the invocation's life before the count is read. One answer in total then
    // shows that the later calls were ignored and that dropping an answered responder adds no
    // rejection.
    auto inv = call.make("x");
    inv.responder->resolve(1);
    inv.responder->resolve(2);
    inv.responder->reject("late");
  }
  ASSERT_EQ(call.answers.size(), 1u);
  EXPECT_TRUE(call.answers[0].ok);
  EXPECT_EQ(call.answers[0].value, 1);

  { auto dropped = call.make("y"); }
  ASSERT_EQ(call.answers.size(), 2u);
  EXPECT_FALSE(call.answers[1].ok);
  EXPECT_EQ(call.answers[1].value, "command ended without an answer");
}

TEST(Dispatcher, MatchesNamesExactly) {
  Dispatcher d([](std::function<void()> f) {
    f();
    return true;
  });
  d.add("get_config", RunMode::at_once, [](const Invocation&) -> Result<Json> { return Json{{"ok", true}}; });
  Call call;
  for (std::string name : {"Get_config", "get_config ", " get_config", "get_conf", ""}) {
    // The invocation is kept in a local and passed by copy. Were it moved in, its responder could
    // be dropped inside dispatch() and there would be nothing left to ask.
    auto inv = call.make(name);
    EXPECT_FALSE(d.dispatch(inv)) << name;
    EXPECT_FALSE(inv.responder->answered()) << name;  // the bridge answers unknown names
  }
  const size_t before = call.answers.size();  // unknown invocations, dropped, reject by default
  EXPECT_TRUE(d.dispatch(call.make("get_config")));
  ASSERT_EQ(call.answers.size(), before + 1);
  EXPECT_TRUE(call.answers.back().ok);
}

TEST(Dispatcher, AtOnceCommandsAnswerBeforeReturning) {
  // The function that starts tasks refuses everything here, so an at-once command that was wrongly
  // sent through it could not give the expected answers.
  Dispatcher d([](std::function<void()>) { return false; });
  // The 41 sent below comes back as 42, which shows that the arguments reach the body; without the
  // key the answer would be 1.
  d.add("ok", RunMode::at_once, [](const Invocation& inv) -> Result<Json> { return inv.args.value("v", 0) + 1; });
  d.add("bad", RunMode::at_once,
        [](const Invocation&) -> Result<Json> { return fail(Error("cause").context("Failed")); });
  // An exception must become a rejection carrying its what() text and must not escape from
  // dispatch().
  d.add("throws", RunMode::at_once, [](const Invocation&) -> Result<Json> { throw std::runtime_error("boom"); });
  Call call;
  auto a = call.make("ok", {{"v", 41}});
  auto b = call.make("bad");
  auto c = call.make("throws");
  ASSERT_TRUE(d.dispatch(a));
  ASSERT_TRUE(d.dispatch(b));
  ASSERT_TRUE(d.dispatch(c));
  ASSERT_EQ(call.answers.size(), 3u);
  EXPECT_TRUE(call.answers[0].ok);
  EXPECT_EQ(call.answers[0].value, 42);
  EXPECT_FALSE(call.answers[1].ok);
  EXPECT_EQ(call.answers[1].value, "Failed");  // the outermost text
  EXPECT_FALSE(call.answers[2].ok);
  EXPECT_EQ(call.answers[2].value, "boom");
}

TEST(Dispatcher, TaskCommandsRunOnThePool) {
  // The pool is held in an optional so that the test can end it at a chosen point, ahead of the
  // end of the scope.
  std::optional<runtime::TaskPool> pool(std::in_place, 2);
  Dispatcher d([&](std::function<void()> f) {
    (void)pool->spawn_blocking(std::move(f));
    return true;
  });
  d.add("slow", RunMode::task, [](const Invocation&) -> Result<Json> { return "done"; });
  Call call;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(d.dispatch(call.make("slow")));
  ASSERT_TRUE(call.wait_for(20));
  // The pool is ended after all 20 answers are in and before the list is read without its mutex,
  // so no task is left to write to it.
  pool.reset();
  ASSERT_EQ(call.answers.size(), 20u);
  for (const auto& a : call.answers) {
    EXPECT_TRUE(a.ok);
    EXPECT_NE(a.thread, std::this_thread::get_id());
  }
}

TEST(Dispatcher, ATaskThatCannotStartIsRejected) {
  Dispatcher d([](std::function<void()>) { return false; });
  d.add("t", RunMode::task, [](const Invocation&) -> Result<Json> { return 1; });
  Call call;
  // dispatch() still returns true, because that result says whether the name is known. The failure
  // to start is reported through the responder.
  EXPECT_TRUE(d.dispatch(call.make("t")));
  ASSERT_EQ(call.answers.size(), 1u);
  EXPECT_FALSE(call.answers[0].ok);
}

}  // namespace
}  // namespace quor::commands

namespace quor::commands {
namespace {

TEST(Dispatcher, DeferredBodiesAnswerLaterOrFailAtOnce) {
  Dispatcher d([](std::function<void()> f) {
    f();
    return true;
  });
  // This pointer outlives the body and is what keeps the call open. If nobody held the responder,
  // dropping it would reject the call at once.
  std::shared_ptr<Responder> kept;
  d.add("later", RunMode::task, DeferredBody([&](const Invocation& inv) -> Status {
          kept = inv.responder;
          return {};
        }));
  d.add("refused", RunMode::task, DeferredBody([](const Invocation&) -> Status { return fail("no pipeline"); }));
  d.add("throws", RunMode::at_once,
        DeferredBody([](const Invocation&) -> Status { throw std::runtime_error("boom"); }));
  Call call;
  ASSERT_TRUE(d.dispatch(call.make("later")));
  // A deferred body that returns success has given no answer yet, so the dispatcher must not
  // resolve the call on its behalf.
  EXPECT_TRUE(call.answers.empty());
  ASSERT_TRUE(d.dispatch(call.make("refused")));
  ASSERT_TRUE(d.dispatch(call.make("throws")));
  ASSERT_EQ(call.answers.size(), 2u);
  EXPECT_EQ(call.answers[0].value, "no pipeline");
  EXPECT_EQ(call.answers[1].value, "boom");
  kept->resolve(nullptr);
  // The last reference is dropped before the count, so a second answer from the destructor would
  // show as a fourth entry.
  kept.reset();
  ASSERT_EQ(call.answers.size(), 3u);
  EXPECT_TRUE(call.answers[2].ok);
}

// A body that waits on a gate until the test opens it.
struct Gate {
  // The mutex guards both flags. Each side waits on a flag and not on the bare notification, so it
  // does not matter which thread arrives first.
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  bool entered = false;
  void enter_and_wait() {
    std::unique_lock lock(mu);
    // Entry is announced before the wait begins, which lets the test know that the body is running
    // while it is still blocked.
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void wait_entered() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return entered; });
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

TEST(Dispatcher, ShutdownWaitsForRunningBodiesAndRefusesTheRest) {
  // The gate, the call and the counter are declared outside the block because tasks on the pool
  // refer to them until the pool is gone.
  Gate gate;
  Call call;
  std::atomic<int> ran{0};
  {
    std::optional<runtime::TaskPool> pool(std::in_place, 1, 1);
    Dispatcher d([&](std::function<void()> f) {
      (void)pool->spawn_blocking(std::move(f));
      return true;
    });
    d.add("block", RunMode::task, [&](const Invocation&) -> Result<Json> {
      gate.enter_and_wait();
      ++ran;
      return "finished";
    });
    d.add("quick", RunMode::task, [&](const Invocation&) -> Result<Json> {
      ++ran;
      return 1;
    });
    ASSERT_TRUE(d.dispatch(call.make("block")));
    // Without this wait, shutdown could come before the body had started, and "block" would be
    // refused instead of finished.
    gate.wait_entered();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.dispatch(call.make("quick")));  // queued behind it

    d.add("probe", RunMode::at_once, [](const Invocation&) -> Result<Json> { return 1; });
    // shutdown() blocks until the running body has ended, and that body waits for the gate this
    // thread opens, so calling it from here would deadlock.
    std::thread closer([&] { d.shutdown(); });
    // Once an at-once probe is refused, shutdown has closed the gate and is
    // waiting for the running body.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      // Each pass uses a fresh Call, so probes accepted before the shutdown do not enter the
      // totals counted at the end.
      Call probe;
      ASSERT_TRUE(d.dispatch(probe.make("probe")));
      ASSERT_EQ(probe.answers.size(), 1u);
      if (!probe.answers[0].ok) break;
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "shutdown never closed the dispatcher";
      std::this_thread::yield();
    }
    // The gate opens after a refusal has been seen, so shutdown has certainly begun while the body
    // was still running.
    gate.release();
    closer.join();  // returns only after the running body has
    EXPECT_EQ(ran.load(), 1);
    ASSERT_TRUE(d.dispatch(call.make("quick")));
    // The pool ends while the dispatcher still exists, since the queued tasks may still refer to
    // it.
    pool.reset();  // the queued tasks run (or are dropped) after the shutdown
  }
  // Five answers: one from "block", three from the queued "quick" calls and one from the call sent
  // after shutdown.
  ASSERT_EQ(call.answers.size(), 5u);
  EXPECT_EQ(ran.load(), 1);
  int finished = 0, refused = 0;
  for (const auto& a : call.answers) {
    if (a.ok && a.value == "finished") ++finished;
    // Two texts are accepted because a queued task may either run and be refused, or be dropped
    // unrun, in which case its responder rejects by itself.
    if (!a.ok && (a.value == "the program is shutting down" || a.value == "command ended without an answer")) ++refused;
  }
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(refused, 4);
}

}  // namespace
}  // namespace quor::commands

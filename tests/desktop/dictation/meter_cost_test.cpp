// What the capsule's volume meter costs while a recording runs, measured on
// the real program: CPU share of the program, of each of its WebKit
// processes and of the X server over a window of 10 s, with the capsule
// idle, recording with the meter moving, and recording with the meter still
// (the desktop's "reduce motion" setting, gtk-enable-animations=false, which
// the page follows: it stops the recording dot's pulse and asks the
// program's meter for still bars). Every round launches the program once with animations
// and once without, in alternating order, so that a change of the machine's
// load falls on both. Prints the figures; asserts only that the program ran.
//
//   scripts/desktop-env build/<dir>/tests/desktop_dictation  (one line)
//       --gtest_also_run_disabled_tests --gtest_filter='MeterCost.*'
// MEASURE_MOVING_ONLY=1 leaves out the reduce-motion launches;
// MEASURE_ROUNDS (default 2) and MEASURE_SECONDS (default 10) change the
// run. Threads that woke 5 times a second or more, or used 0.2 % or more,
// are listed under their process.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop_harness.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

struct ProcSample {
  std::string name;              // the kernel's name of it, cut to 15 characters
  long ticks = 0;                // utime + stime of all the process's threads, dead ones included
  std::map<int, long> switches;  // voluntary context switches (wake-ups) per live thread
  std::map<int, std::string> threads;
  std::map<int, long> thread_ticks;  // utime + stime per live thread
};

std::optional<ProcSample> sample(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcSample s;
  s.name = line.substr(open + 1, close - open - 1);
  // After ") ": state is field 3; utime and stime are fields 14 and 15.
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> f{std::istream_iterator<std::string>(rest), {}};
  if (f.size() < 13) return std::nullopt;
  s.ticks = std::stol(f[11]) + std::stol(f[12]);
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const int tid = std::stoi(task.path().filename());
    std::ifstream task_stat(task.path() / "stat");
    if (std::string t; std::getline(task_stat, t) && t.rfind(')') != std::string::npos) {
      std::istringstream fields(t.substr(t.rfind(')') + 2));
      std::vector<std::string> tf{std::istream_iterator<std::string>(fields), {}};
      if (tf.size() >= 13) s.thread_ticks[tid] = std::stol(tf[11]) + std::stol(tf[12]);
    }
    std::ifstream status(task.path() / "status");
    for (std::string l; std::getline(status, l);)
      if (l.rfind("Name:", 0) == 0)
        s.threads[tid] = l.substr(l.find_first_not_of(" \t", 5));
      else if (l.rfind("voluntary_ctxt_switches:", 0) == 0)
        s.switches[tid] = std::stol(l.substr(l.find(':') + 1));
  }
  return s;
}

// `pid` and every process below it.
std::vector<int> family(int pid) {
  std::vector<int> all{pid};
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(all[i]) + "/task", ec)) {
      std::ifstream children(task.path() / "children");
      for (int c; children >> c;) all.push_back(c);
    }
  }
  return all;
}

// The Xvfb serving this display, 0 when it cannot be told.
int x_server_pid() {
  const char* display = std::getenv("DISPLAY");
  if (!display) return 0;
  const std::string want = std::string("Xvfb") + '\0' + display + '\0';
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    if (cmdline.rfind(want, 0) == 0) return std::stoi(name);
  }
  return 0;
}

std::string loadavg() {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  return line;
}

struct Figures {
  double program = 0, web_total = 0, network = 0, x_server = 0;
  std::vector<std::pair<int, double>> web;  // per web process: pid, CPU %
};

class MeterCost : public test::ProgramTest {
 protected:
  // CPU % of the program's processes and the X server over `seconds`,
  // with a table of them printed under `label`.
  Figures measure(const std::string& label, int seconds) {
    const int xvfb = x_server_pid();
    auto pids = family(program_->pid());
    if (xvfb) pids.push_back(xvfb);
    std::map<int, ProcSample> before;
    for (int p : pids)
      if (auto s = sample(p)) before[p] = *s;
    const std::string load = loadavg();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    Figures out;
    std::printf("\n== %s, %d s (loadavg at start %s)\n", label.c_str(), seconds, load.c_str());
    std::printf("  %-7s %-22s %8s %12s\n", "pid", "process", "CPU %", "wake-ups/s");
    for (const auto& [p, b] : before) {
      auto a = sample(p);
      if (!a) continue;
      const double cpu = (a->ticks - b.ticks) / tick / seconds * 100;
      // Threads that came or went during the window are left out.
      long switches = 0;
      std::string busy_threads;
      for (const auto& [tid, n] : a->switches) {
        auto was = b.switches.find(tid);
        if (was == b.switches.end()) continue;
        switches += n - was->second;
        const double rate = static_cast<double>(n - was->second) / seconds;
        const auto t0 = b.thread_ticks.find(tid);
        const auto t1 = a->thread_ticks.find(tid);
        const double thread_cpu = t0 != b.thread_ticks.end() && t1 != a->thread_ticks.end()
                                      ? (t1->second - t0->second) / tick / seconds * 100
                                      : 0;
        if (rate >= 5 || thread_cpu >= 0.2) {
          char line[96];
          std::snprintf(line, sizeof line, "      %-22s %8.2f %12.1f\n", a->threads[tid].c_str(), thread_cpu, rate);
          busy_threads += line;
        }
      }
      const double wakes = static_cast<double>(switches) / seconds;
      const std::string name = p == program_->pid() ? "quor-dive" : p == xvfb ? "Xvfb (X server)" : a->name;
      std::printf("  %-7d %-22s %8.2f %12.1f\n%s", p, name.c_str(), cpu, wakes, busy_threads.c_str());
      if (p == program_->pid()) {
        out.program = cpu;
      } else if (p == xvfb) {
        out.x_server = cpu;
      } else if (a->name.find("WebProces") != std::string::npos) {
        out.web_total += cpu;
        out.web.emplace_back(p, cpu);
      } else {
        out.network += cpu;
      }
    }
    std::fflush(stdout);
    return out;
  }

  // One launch: idle capsule for `seconds`, then a recording of continuous
  // speech for `seconds`. `animations` false sets the desktop's reduce-motion.
  std::pair<Figures, Figures> launch_and_measure(bool animations, int seconds,
                                                 const std::vector<std::int16_t>& speech) {
    const fs::path gtk_dir = home() / ".config" / "gtk-3.0";
    fs::create_directories(gtk_dir);
    std::ofstream(gtk_dir / "settings.ini")
        << "[Settings]\ngtk-enable-animations=" << (animations ? "true" : "false") << "\n";
    start_program(capsule_settings(600), true);
    if (HasFatalFailure()) return {};
    const std::string id = capsule_window();
    EXPECT_FALSE(id.empty()) << "no capsule window";
    const test::WindowGeometry idle{930, 940, 60, 60, true};
    EXPECT_EQ(wait_for_geometry(id, idle), idle);
    std::this_thread::sleep_for(5s);  // the pages settle
    const std::string mode = animations ? "meter moving" : "meter still (reduce motion)";
    Figures at_rest = measure("idle capsule, " + mode, seconds);

    // Speech for the whole window and the settling before it.
    for (int queued = 0; queued < 2 * seconds + 10;) {
      feeder_->play(speech);
      queued += static_cast<int>(speech.size() / (test::MicFeeder::kRate * test::MicFeeder::kChannels)) + 1;
    }
    test::run_command("xdotool mousemove 960 970 click 1 sleep 0.3 mousemove 5 5");
    EXPECT_TRUE(wait_for_output("[Pipeline Timing] audio device open", 30s)) << "the click did not start a recording";
    const test::WindowGeometry recording{930, 940, 224, 60, true};
    EXPECT_EQ(wait_for_geometry(id, recording), recording);
    std::this_thread::sleep_for(2s);
    Figures busy = measure("recording, " + mode, seconds);
    program_->stop();
    program_.reset();
    return {at_rest, busy};
  }
};

TEST_F(MeterCost, DISABLED_RecordingWithMeterMovingAndStill) {
  const int rounds = env_int("MEASURE_ROUNDS", 2);
  const int seconds = env_int("MEASURE_SECONDS", 10);
  // MEASURE_MOVING_ONLY=1 leaves out the launches with reduce-motion.
  const bool moving_only = env_int("MEASURE_MOVING_ONLY", 0) == 1;
  auto speech = speech_of("the quick brown fox jumps over the lazy dog");
  ASSERT_TRUE(speech) << speech.error().what();
  struct Row {
    std::string name;
    Figures f;
  };
  std::vector<Row> rows;
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 2; ++k) {
      const bool animations = (round + k) % 2 == 0;
      if (moving_only && !animations) continue;
      auto [at_rest, busy] = launch_and_measure(animations, seconds, *speech);
      ASSERT_FALSE(HasFailure());
      const std::string r = std::to_string(round + 1);
      rows.push_back({"idle (" + std::string(animations ? "anim" : "still") + ") #" + r, at_rest});
      rows.push_back({std::string(animations ? "recording, meter moving" : "recording, meter still") + " #" + r, busy});
    }
  }
  std::printf("\n== side by side, CPU %% of one core over %d s ==\n", seconds);
  std::printf("%-32s %10s %12s %14s %10s %8s\n", "case", "quor-dive", "web procs", "(per process)", "network", "Xvfb");
  for (const auto& row : rows) {
    std::string per;
    for (const auto& [pid, cpu] : row.f.web) per += (per.empty() ? "" : "+") + std::to_string(cpu).substr(0, 4);
    std::printf("%-32s %10.2f %12.2f %14s %10.2f %8.2f\n", row.name.c_str(), row.f.program, row.f.web_total,
                per.c_str(), row.f.network, row.f.x_server);
  }
}

}  // namespace
}  // namespace quor

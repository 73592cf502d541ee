// The real program on a database it cannot open, as a person who started it
// from a menu meets it: a window names the database file and the reason and
// says that the file is left as it is; closing it ends the program, and the
// file keeps its bytes, with no file made beside it.
//
// The window is read the way a screen reader reads it (its accessibility
// tree) and closed with the mouse.

#include "desktop_harness.h"  // first: httplib before X11's macros

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>

#include <fmt/format.h>

#include "accessible_page.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class StartupFailureEndToEnd : public test::ProgramTest {
 protected:
  fs::path database() const { return data_dir() / "quor_varnu.db"; }

  std::set<std::string> data_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(data_dir()))
      if (entry.is_regular_file() || entry.is_fifo()) names.insert(entry.path().filename().string());
    return names;
  }

  // The file's bytes, or what stands in its place when it is no regular file
  // (reading a FIFO would wait for a writer).
  std::string fingerprint() const {
    if (!fs::is_regular_file(database())) return "not a regular file";
    return test::run_command("sha256sum '" + database().string() + "' | cut -d' ' -f1");
  }
};

// A database with rows in it, cut to its first `keep` bytes.
void write_truncated_database(const fs::path& file, std::size_t keep) {
  {
    auto store = HistoryStore::open(file).value();
    const std::string words(400, 'w');
    for (int i = 0; i < 100; ++i)
      ASSERT_TRUE(store->insert_and_prune({"Editor", "document", words, words + std::to_string(i), "en", 1000}));
  }
  fs::remove(fs::path(file.string() + "-wal"));
  fs::remove(fs::path(file.string() + "-shm"));
  fs::resize_file(file, keep);
}

TEST_F(StartupFailureEndToEnd, ADamagedDatabaseIsNamedInAWindowAndLeftAsItIs) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    const char* store = "history";  // the store the log names
  };
  const Case cases[] = {
      {"random bytes",
       [](const fs::path& file) {
         std::mt19937 random(7);
         std::string bytes(20000, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         std::ofstream(file, std::ios::binary) << bytes;
       }},
      {"cut inside its header", [](const fs::path& file) { write_truncated_database(file, 60); }},
      {"cut after two pages", [](const fs::path& file) { write_truncated_database(file, 8192); }},
      // A whole database whose index has a table's name: refused before the
      // switch to WAL writes the header.
      {"an index named history",
       [](const fs::path& file) {
         auto conn = sqlite::Connection::open(file);
         ASSERT_TRUE(conn) << conn.error().what();
         ASSERT_TRUE(conn->execute("CREATE TABLE notes (x); CREATE INDEX history ON notes (x);"));
       }},
      {"an index named snippets",
       [](const fs::path& file) {
         auto conn = sqlite::Connection::open(file);
         ASSERT_TRUE(conn) << conn.error().what();
         ASSERT_TRUE(conn->execute("CREATE TABLE notes (x); CREATE INDEX snippets ON notes (x);"));
       },
       "snippet"},
      // Opening it would wait for a writer, before any window, deaf to SIGTERM.
      {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      // SQLite's look for a journal to roll back would wait on it the same way.
      {"a FIFO as its journal",
       [](const fs::path& file) {
         ASSERT_TRUE(HistoryStore::open(file));
         ASSERT_EQ(::mkfifo((file.string() + "-journal").c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data_dir());
    fs::create_directories(data_dir());
    c.damage(database());
    const std::string before = fingerprint();
    ASSERT_TRUE(before.size() == 64u || before == "not a regular file") << before;
    const auto files_before = data_files();

    ASSERT_NO_FATAL_FAILURE(start_process());
    std::vector<test::PageElement> window;
    const bool shown = test::pump_until(
        [&] {
          window = test::native_window_elements(program_->pid(), kMainTitle);
          return std::any_of(window.begin(), window.end(),
                             [](const auto& e) { return e.role == "push button" && e.name == "Закрыть"; });
        },
        60s);
    ASSERT_TRUE(shown) << program_->output();
    std::string texts;
    for (const auto& e : window) texts += e.name + "\n";
    EXPECT_NE(texts.find("Quor Dive не может открыть свою базу данных"), std::string::npos) << texts;
    EXPECT_NE(texts.find(database().string()), std::string::npos) << texts;
    // SQLite's reason, as the log has it ("file is not a database", "database
    // disk image is malformed").
    const std::string output = program_->output();
    const std::string logged = database().string() + ": ";
    EXPECT_NE(output.find(fmt::format("Failed to init {} store: {}", c.store, logged)), std::string::npos) << output;
    const auto at = output.find(logged);
    ASSERT_NE(at, std::string::npos) << output;
    const std::string reason = output.substr(at + logged.size(), output.find('\n', at) - at - logged.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(texts.find("Причина: " + reason + "\n"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Quor Dive оставил файл как есть."), std::string::npos) << texts;
    EXPECT_TRUE(program_->running());

    const auto close = std::find_if(window.begin(), window.end(), [](const auto& e) { return e.name == "Закрыть"; });
    test::run_command("xdotool mousemove " + std::to_string(close->centre_x()) + " " +
                      std::to_string(close->centre_y()) + " click 1");
    EXPECT_TRUE(test::pump_until([&] { return !program_->running(); }, 10s)) << "the program goes on without a window";
    const int status = program_->stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 101) << status;
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(data_files(), files_before);
  }
}

}  // namespace
}  // namespace quor

/*
 * Checks how a recording is kept on disk when it has failed: save_failed_recording writes the PCM
 * as a WAV file into a `recordings` folder, names it after the given time and then thins out older
 * files. The tests use a temporary folder and inspect names, content, permissions and what
 * survives. The given time decides only the name, while age is judged by the files' own write
 * times.
 */
#include "audio/recordings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "audio/wav.h"
#include "core/paths.h"
#include "support/temp_dir.h"

namespace quor::audio {
namespace {
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::system_clock;

const system_clock::time_point kNow{milliseconds(1'700'000'000'123)};

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A file in `dir` whose last-write time lies `age_s` seconds before now.
void old_file(const fs::path& dir, const std::string& name, int age_s) {
  std::ofstream(dir / name) << "x";
  // Uses the real clock and not kNow, because the newly saved file gets its write time from the
  // file system and must count as the newest.
  fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::seconds(age_s));
}

TEST(SaveFailedRecording, WritesWavNamedAfterTheClock) {
  test::TempDir t;
  const std::vector<std::uint8_t> pcm = {1, 2, 3, 4};
  auto path = save_failed_recording(t.path(), pcm, kNow);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, (t / "recordings" / "rec_1700000000123.wav").string());
  auto content = read_file(*path);
  ASSERT_TRUE(content);
  const auto expected = encode_wav(pcm, 16000);
  EXPECT_EQ(*content, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(names_in(t / "recordings"), std::set<std::string>{"rec_1700000000123.wav"});  // no temporaries
  struct stat st {};
  ASSERT_EQ(stat((t / "recordings").c_str(), &st), 0);
  // Folder and file are open to their owner only; the mask drops the file-type bits that st_mode
  // also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(path->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A time before the epoch counts as 0, which keeps a minus sign out of the name.
  auto before_1970 = save_failed_recording(t.path(), pcm, system_clock::time_point{milliseconds(-5)});
  ASSERT_TRUE(before_1970);
  EXPECT_EQ(fs::path(*before_1970).filename(), "rec_0.wav");
}

TEST(SaveFailedRecording, KeepsTheTwentyNewestWavFiles) {
  struct Case {
    int old_wavs;
    int expected_deleted;
  };
  // The new file counts towards the twenty: 25 old ones and the new one make 26, so 6 go, while 19
  // and one make exactly 20.
  for (const Case c : {Case{25, 6}, Case{19, 0}, Case{20, 1}, Case{0, 0}}) {
    test::TempDir t;
    const fs::path dir = t / "recordings";
    fs::create_directories(dir);
    for (int i = 0; i < c.old_wavs; ++i) old_file(dir, "rec_" + std::to_string(i) + ".wav", 1000 - i);
    // Never counted nor deleted: other extensions, upper case, folders.
    old_file(dir, "OLD.WAV", 5000);
    old_file(dir, "notes.txt", 5000);
    old_file(dir, "rec_x.wav.1234.tmp", 5000);
    fs::create_directory(dir / "folder.wav");

    ASSERT_TRUE(save_failed_recording(t.path(), {}, kNow));
    const auto names = names_in(dir);
    // The 4 are the entries made above that the limit does not touch.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(c.old_wavs + 1 - c.expected_deleted + 4)) << c.old_wavs;
    for (int i = 0; i < c.old_wavs; ++i) {
      // rec_0 is the oldest.
      EXPECT_EQ(names.count("rec_" + std::to_string(i) + ".wav"), i < c.expected_deleted ? 0u : 1u) << i;
    }
    for (const char* kept : {"rec_1700000000123.wav", "OLD.WAV", "notes.txt", "rec_x.wav.1234.tmp", "folder.wav"}) {
      EXPECT_EQ(names.count(kept), 1u) << kept;
    }
  }
}

TEST(SaveFailedRecording, FailuresGiveNothing) {
  test::TempDir t;
  EXPECT_FALSE(save_failed_recording(std::unexpected(Error("no data folder")), {}, kNow));
  // A plain file under the folder's name makes it impossible to create the folder.
  std::ofstream(t / "recordings") << "a file where the folder belongs";
  EXPECT_FALSE(save_failed_recording(t.path(), {}, kNow));
}

}  // namespace
}  // namespace quor::audio

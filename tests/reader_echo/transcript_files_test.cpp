// Finding the newest transcripts on real files in a temporary folder; ages come from the file
// times the tests set against a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "reader_echo/transcript_files.h"
#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace qm::reader_echo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Paths = std::vector<fs::path>;

// Checks how transcripts are found: a walk through folder patterns gathers candidates, an age
// filter drops the old ones, and the newest few are returned in order. The files are real, but
// their modification times are set from a fake clock, so ages are exact and do not depend on how
// long a test runs. Two places are searched, the user's own projects folder and the projects
// folders of agent sessions, and the tests fill them separately or together.
void set_modified(const fs::path& path, Clock::Wall when) {
  // The file clock may count from another epoch than the system clock, so the time has to be
  // converted.
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

class TranscriptFiles : public ::testing::Test {
 protected:
  TranscriptFiles() {
    env_.set("USERPROFILE", (folder_.path() / "profile").string());
    env_.set("LOCALAPPDATA", (folder_.path() / "local").string());
  }

  fs::path projects() const { return folder_.path() / "profile" / ".claude" / "projects"; }
  // The session name is a parameter so that a test can have several agent folders, which the
  // search must bring together.
  fs::path agent_projects(const std::string& session) const {
    return folder_.path() / "local" / "Claude-Data" / "org" / "local-agent-mode-sessions" /
           session / "inner" / "agent" / "a1" / ".claude" / "projects";
  }

  // A transcript modified `age` before the clock's present.
  fs::path transcript(const fs::path& path, std::chrono::milliseconds age = 0ms) {
    // The write comes first, because writing would replace a modification time set before it.
    test::write_bytes(path, "{}\n");
    set_modified(path, clock_.wall_now() - age);
    return path;
  }

  test::TempFolder folder_;
  test::FakeEnv env_;
  test::FakeClock clock_;
};

TEST_F(TranscriptFiles, OnlyJsonlFilesTwoLevelsBelowTheProjectsFolderAreTranscripts) {
  const auto wanted = transcript(projects() / "p1" / "session.jsonl");
  // The name "..jsonl" is a single dot followed by the extension, so it counts, while ".jsonl"
  // below is a hidden file's name with no extension at all.
  transcript(projects() / "p1" / "..jsonl");
  for (const char* name : {"upper.JSONL", "backup.jsonl.bak", ".jsonl", "notes.txt"}) {
    transcript(projects() / "p1" / name);
  }
  // A folder with a fitting name must be left out: a transcript is a regular file.
  fs::create_directories(projects() / "p1" / "folder.jsonl");
  // One level too deep, as the file after it is one level too high; the walk goes down exactly as
  // many levels as the pattern has.
  transcript(projects() / "p1" / "deeper" / "nested.jsonl");
  transcript(projects() / "top.jsonl");
  Paths expected{projects() / "p1" / "..jsonl", wanted};
#if !defined(_WIN32)  // links are followed, to files and to folders
  fs::create_symlink(wanted, projects() / "p1" / "linked.jsonl");
  fs::create_symlink(projects() / "p1" / "missing", projects() / "p1" / "dangling.jsonl");
  fs::create_directory_symlink(projects() / "p1", projects() / "p2");
  // The second folder is a link to the first, so each file is found again under it, and the same
  // text may be reached by several paths. The dangling link is missing from both. The list is in
  // sorted order, to match the sorted result.
  expected = {projects() / "p1" / "..jsonl",
              projects() / "p1" / "linked.jsonl",
              wanted,
              projects() / "p2" / "..jsonl",
              projects() / "p2" / "linked.jsonl",
              projects() / "p2" / "session.jsonl"};
#endif

  Paths found;
  walk_transcript_glob(projects(), std::vector<std::string_view>{"*", "*"}, found);
  // A folder's entries come in no particular order, so the result is sorted before it is compared.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

TEST_F(TranscriptFiles, NamedComponentsAreJoinedAsTheyAre) {
  const auto agent = transcript(agent_projects("s1") / "P" / "run.jsonl");
  // Differs from the wanted path in one fixed folder name, "other-sessions", and must therefore
  // not be found.
  transcript(folder_.path() / "local" / "Claude-Data" / "org" / "other-sessions" / "s1" / "inner" /
             "agent" / "a1" / ".claude" / "projects" / "P" / "no.jsonl");
  const auto named = transcript(folder_.path() / "named" / "file.txt");

  Paths found;
  // A pattern without a star names the file itself, and the .jsonl rule does not apply to it.
  walk_transcript_glob(folder_.path() / "named", std::vector<std::string_view>{"file.txt"}, found);
  EXPECT_EQ(found, Paths{named}) << "a joined last component takes any regular file";
  EXPECT_EQ(find_transcripts(env_, clock_), Paths{agent});
}

TEST_F(TranscriptFiles, TheAgeLimitIs1800SecondsAndTheFutureCountsAsNow) {
  const Clock::Wall now = clock_.wall_now();
  struct Case {
    std::chrono::nanoseconds age;
    bool read;
  };
  // Exactly 1800 s is still read and one microsecond more is not, so the age must not be cut to
  // whole seconds or milliseconds before the comparison. A time an hour ahead is accepted.
  for (const Case c : {Case{0s, true}, Case{1800s, true}, Case{1800s + 1ms, false},
                       Case{1800s + 1us, false}, Case{-3600s, true}, Case{7200s, false}}) {
    const auto path = projects() / "p" / "a.jsonl";
    test::write_bytes(path, "{}\n");
    set_modified(path, now - c.age);
    const auto candidate = transcript_age_filter(now, path);
    EXPECT_EQ(candidate.has_value(), c.read) << c.age.count() << " ns old";
    if (candidate) {
      EXPECT_EQ(candidate->path, path);
    }
  }
  // A file that vanished between the walk and the filter gives no candidate instead of an error.
  EXPECT_EQ(transcript_age_filter(now, projects() / "p" / "gone.jsonl"), std::nullopt);
}

// Six files are recent enough, with ages 5, 10, 40, 50, 60 and 70 s, and the four youngest remain.
// They come from both places, so the ranking must cover all candidates together and not each place
// by itself.
TEST_F(TranscriptFiles, TheFourNewestRecentFilesNewestFirst) {
  const auto a = transcript(projects() / "p1" / "a.jsonl", 50s);
  const auto b = transcript(projects() / "p1" / "b.jsonl", 10s);
  const auto c = transcript(projects() / "p2" / "c.jsonl", 40s);
  const auto d = transcript(agent_projects("s1") / "P" / "d.jsonl", 5s);
  transcript(agent_projects("s2") / "P" / "e.jsonl", 60s);
  transcript(projects() / "p3" / "f.jsonl", 70s);
  transcript(projects() / "p3" / "stale.jsonl", 1801s);
  EXPECT_EQ(find_transcripts(env_, clock_), (Paths{d, b, c, a}));
}

TEST_F(TranscriptFiles, EqualTimesKeepTheOrderOfTheWalk) {
  // Written first but expected last, so the order of creation cannot explain the result.
  const auto agent = transcript(agent_projects("s1") / "P" / "agent.jsonl", 20s);
  Paths profile;
  // With the agent's file these make four, as many as are returned, so none is cut off and the
  // full order can be compared.
  for (const char* name : {"k.jsonl", "m.jsonl", "l.jsonl"}) {
    profile.push_back(transcript(projects() / "p" / name, 20s));
  }
  Paths walked;
  // The expected order is taken from the walk itself, since the file system decides in which order
  // it lists a folder.
  walk_transcript_glob(projects(), std::vector<std::string_view>{"*", "*"}, walked);
  walked.push_back(agent);  // the user folder's pattern comes first
  EXPECT_EQ(find_transcripts(env_, clock_), walked);
}

TEST_F(TranscriptFiles, MissingFoldersAndVariables) {
  EXPECT_EQ(find_transcripts(env_, clock_), Paths{}) << "no Claude data at all";
  const auto profile_file = transcript(projects() / "p" / "x.jsonl");
  const auto agent_file = transcript(agent_projects("s") / "P" / "y.jsonl", 1s);
  // All three variables are unset so that none of them can lead to the agent sessions; the user's
  // own transcript must still be found.
  env_.unset("LOCALAPPDATA");
  env_.unset("XDG_DATA_HOME");
  env_.unset("HOME");
  EXPECT_EQ(find_transcripts(env_, clock_), Paths{profile_file});
  env_.unset("USERPROFILE");
  EXPECT_EQ(find_transcripts(env_, clock_), Paths{});
  // The reverse case: without the user folder the agent sessions are searched all the same.
  env_.set("LOCALAPPDATA", (folder_.path() / "local").string());
  EXPECT_EQ(find_transcripts(env_, clock_), Paths{agent_file});
}

}  // namespace
}  // namespace qm::reader_echo

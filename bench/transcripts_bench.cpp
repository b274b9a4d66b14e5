// What one recent_claude_texts costs over four 50 MB transcripts of realistic lines. Prints the
// bytes the call reads (the process's read count, /proc/self/io rchar) and the time per call on
// two cores (the benchmark keeps itself to two of the CPUs it may use). The files are written
// to a temporary folder first and are in the page cache when the calls run.
//   transcripts_bench [calls]   (default 50)
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_line.h"
#include "common/json.h"
#include "platform/files.h"
#include "reader_echo/recent_claude_texts.h"
#include "support/fake_env.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Decimal megabytes, and a lower bound: whole turns are appended until the size reaches it, so
// each file runs over by less than one turn.
constexpr std::size_t kFileBytes = 50u * 1000 * 1000;
constexpr int kFiles = 4;

// The fixed seed gives the same transcript on every run, so figures can be compared. All calls of
// words() draw from this one sequence: one more call anywhere changes all the text after it.
std::mt19937 random_words(7);

// Takes the engine's output modulo the vocabulary size, since std::uniform_int_distribution may
// pick differently with another standard library. A count of 0 gives an empty string.
std::string words(std::size_t count) {
  static const std::vector<std::string> vocabulary = {
      "the",   "reply", "function", "returns", "a",      "value", "when", "file", "is",    "read",
      "tests", "pass",  "we",       "should",  "change", "this",  "line", "über", "naïve", "✓"};
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += vocabulary[random_words() % vocabulary.size()];
  }
  return out;
}

// Makes one transcript line, with the newline that ends it. The ids depend on the turn alone, so
// all seven lines of turn 3 carry "u-3" and "p-3", and the timestamp is the same throughout: only
// the position in the file tells lines apart in time.
std::string envelope(const char* type, int turn, qm::Json message) {
  qm::Json line = qm::Json::object();
  line["parentUuid"] = "p-" + std::to_string(turn);
  line["isSidechain"] = false;
  line["userType"] = "external";
  line["cwd"] = "C:\\Users\\someone\\project";
  line["sessionId"] = "0b6a3a5e-5d0c-4f0e-9b8e-0d5f6a7b8c9d";
  line["version"] = "1.0.0";
  line["type"] = type;
  line["message"] = std::move(message);
  line["uuid"] = "u-" + std::to_string(turn);
  line["timestamp"] = "2026-12-17T11:00:00.000Z";
  return qm::dump_json(line) + "\n";
}

// Both arrays are indexed by kind, in the order of kKinds; append_turn passes the same numbers to
// add.
struct Mix {
  std::size_t lines[5] = {};
  std::size_t bytes[5] = {};
};
const char* const kKinds[5] = {"user prompts", "assistant text", "assistant thinking",
                               "assistant tool calls", "user tool results"};

// One turn: a prompt, thinking, two tool calls with their results, and the answer's text.
void append_turn(std::string& out, int turn, Mix& mix) {
  // The size includes the newline, so the bytes of the five kinds add up to the content's size and
  // the printed shares to 100 %.
  const auto add = [&](int kind, std::string line) {
    ++mix.lines[kind];
    mix.bytes[kind] += line.size();
    out += line;
  };
  add(0, envelope("user", turn, {{"role", "user"}, {"content", words(40)}}));
  add(2,
      envelope("assistant", turn,
               {{"role", "assistant"},
                {"content", qm::Json::array({{{"type", "thinking"}, {"thinking", words(150)}}})}}));
  // Call and result share an id within the turn; "toolu_0" and "toolu_1" come back in every turn.
  for (int call = 0; call < 2; ++call) {
    add(3, envelope("assistant", turn,
                    {{"role", "assistant"},
                     {"content", qm::Json::array({{{"type", "tool_use"},
                                                   {"id", "toolu_" + std::to_string(call)},
                                                   {"name", "Read"},
                                                   {"input", {{"file_path", "src/a.cpp"}}}}})}}));
    // The bulk of the file: two results of 700 words are 1,400 of a turn's 1,680 words, about 83
    // %.
    add(4, envelope("user", turn,
                    {{"role", "user"},
                     {"content", qm::Json::array({{{"type", "tool_result"},
                                                   {"tool_use_id", "toolu_" + std::to_string(call)},
                                                   {"content", words(700)}}})}}));
  }
  add(1, envelope("assistant", turn,
                  {{"role", "assistant"},
                   {"content", qm::Json::array({{{"type", "text"}, {"text", words(90)}}})}}));
}

// The count is cumulative for the process and includes reads served from the page cache, so a
// caller takes the difference of two calls. Gives -1 when the file can't be opened or has no such
// key.
long long read_count() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// Sets the calling thread's CPUs, which threads started later inherit; it must therefore run
// before any other thread starts. If the mask can't be read, nothing is changed.
void keep_to_two_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return;
  cpu_set_t two;
  CPU_ZERO(&two);
  int taken = 0;
  // Takes the lowest-numbered allowed CPUs: of 2, 3 and 6 it keeps 2 and 3. With one allowed CPU
  // it keeps just that one.
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  sched_setaffinity(0, sizeof(two), &two);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, which becomes 1 call; at least one time is thus
  // measured, as the median and front() below need.
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  keep_to_two_cpus();
  qm::test::TempFolder folder;
  qm::test::FakeEnv env;
  env.set("USERPROFILE", folder.str());

  // One 50 MB file's lines, written four times (different projects, different names).
  Mix mix;
  std::string content;
  // The extra 64 KiB holds the last turn's overrun, so the string doesn't reallocate while it
  // grows.
  content.reserve(kFileBytes + 64 * 1024);
  for (int turn = 0; content.size() < kFileBytes; ++turn) append_turn(content, turn, mix);
  for (int file = 0; file < kFiles; ++file) {
    const auto path = folder.path() / ".claude" / "projects" / ("project-" + std::to_string(file)) /
                      "session.jsonl";
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is written out before
    // the next step.
    std::ofstream(path, std::ios::binary) << content;
  }
  std::printf("transcripts: %d files of %.1f MB; lines by kind (share of lines, of bytes):\n",
              kFiles, content.size() / 1e6);
  std::size_t all_lines = 0;
  for (const auto count : mix.lines) all_lines += count;
  for (int kind = 0; kind < 5; ++kind) {
    std::printf("  %-22s %5.1f %% of lines, %5.1f %% of bytes\n", kKinds[kind],
                100.0 * mix.lines[kind] / all_lines, 100.0 * mix.bytes[kind] / content.size());
  }

  const auto& clock = qm::system_clock();
  // Taken right before the call, after all the setup, so that only this call's reads (and the few
  // bytes of reading the counter itself) are in the difference.
  const long long before = read_count();
  const auto texts = qm::reader_echo::collect_recent_claude_texts(env, qm::system_files(), clock);
  const long long read = read_count() - before;
  std::printf("texts answered: %zu\n", texts.size());
  std::printf("bytes read by one call: %lld (%.2f MB; goal under 2 MB)\n", read, read / 1e6);
  qm::bench::print_figure("transcripts_bytes_read", static_cast<double>(read) / 1e6, "MB", "<2",
                          static_cast<double>(read) / 1e6 < 2);

  std::vector<double> times;
  for (int call = 0; call < calls; ++call) {
    const auto start = std::chrono::steady_clock::now();
    // The answer outlives the second clock reading, so freeing it is not timed.
    const auto answer =
        qm::reader_echo::collect_recent_claude_texts(env, qm::system_files(), clock);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    // The files don't change between calls, so a different number of texts makes the timing
    // meaningless and ends the run with status 1.
    if (answer.size() != texts.size()) return 1;
  }
  // The median is the element at size / 2: with 50 calls times[25], the upper of the two middle
  // ones.
  std::sort(times.begin(), times.end());
  std::printf(
      "time per call on 2 CPUs over %d calls: median %.2f ms, fastest %.2f ms, slowest "
      "%.2f ms (goal under 50 ms)\n",
      calls, times[times.size() / 2], times.front(), times.back());
  qm::bench::print_figure("transcripts_call_median", times[times.size() / 2], "ms", "<50",
                          times[times.size() / 2] < 50);
  // A missed goal shows only in the printed figures, not in the exit status.
  return 0;
}

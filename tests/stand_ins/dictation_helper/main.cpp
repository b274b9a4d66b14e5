// A scripted stand-in for the dictation helper, for tests. It speaks the helper's line protocol as
// its script says and logs every line it receives.
//
// The script is the file named like the program plus ".script" (argv[0] + ".script"); the log is
// argv[0] + ".log". A script is a list of blocks; each block starts with a header and holds
// actions:
//
//   at start             run once when started for dictation (no arguments)
//   at list-devices      run once when started with "--list-devices"; then the program ends
//   at eof               run when its standard input ends (without one: it ends)
//   on <line>            run for each input line equal to <line>; several blocks for one line are
//                        used in turn and the last one repeats
//   on *                 run for an input line that no other block names
//
//   say <text>           write <text> and LF           say-crlf <text>   the same with CR LF
//   warn <text>          write <text> and LF to standard error
//   raw <hex>            write these bytes as they are (no LF added)
//   flood <n> <text>     write <text> n times, each time with {n} replaced by its number
//   wait <ms>            sleep                         hang              sleep until ended
//   await <path>         sleep until a file exists at <path> (a test's cue)
//   mark <name>          add "mark <name> <milliseconds since 1970>" to the log
//   close-output         close standard output and go on reading commands
//   quit <code>          end with that status          crash             end at once, no flush
//   ignore               do nothing
//
// An input line "exit" that no block names ends the program with status 0. The log's first lines
// are "launch" with each argument in brackets, then "pid" and the process id.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "script_lines.h"

namespace {

using qm::stand_in::Action;
using Block = std::vector<Action>;

struct Script {
  std::vector<Block> at_start;
  std::vector<Block> at_list;
  std::vector<Block> at_eof;
  std::map<std::string, std::vector<Block>> on_line;
  std::vector<Block> on_other;
};

Script load_script(const std::string& path) {
  Script script;
  std::vector<Block>* target = nullptr;
  for (const std::string& line : qm::stand_in::script_lines(path)) {
    std::vector<Block>* header = nullptr;
    if (line == "at start") header = &script.at_start;
    if (line == "at list-devices") header = &script.at_list;
    if (line == "at eof") header = &script.at_eof;
    if (line == "on *") header = &script.on_other;
    if (header == nullptr && line.rfind("on ", 0) == 0) header = &script.on_line[line.substr(3)];
    if (header != nullptr) {
      header->emplace_back();
      target = header;
    } else if (target != nullptr) {
      target->back().push_back(qm::stand_in::parse_action(line));
    }
  }
  return script;
}

class Helper {
 public:
  explicit Helper(std::string log_path) : log_path_(std::move(log_path)) {}

  void log(const std::string& line) {
    std::ofstream out(log_path_, std::ios::binary | std::ios::app);
    out << line << '\n';
  }

  void write(const std::string& bytes) {
    if (output_closed_) return;
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }

  void run(const Block& block) {
    for (const auto& action : block) perform(action);
  }

  // Blocks are used in turn; the last one repeats.
  static const Block* pick(std::vector<Block>& blocks, std::size_t& used) {
    if (blocks.empty()) return nullptr;
    const Block* block = &blocks[std::min(used, blocks.size() - 1)];
    ++used;
    return block;
  }

 private:
  void perform(const Action& action) {
    const std::string& verb = action.verb;
    if (verb == "say") {
      write(action.argument + "\n");
    } else if (verb == "say-crlf") {
      write(action.argument + "\r\n");
    } else if (verb == "warn") {
      const std::string bytes = action.argument + "\n";
      std::fwrite(bytes.data(), 1, bytes.size(), stderr);
      std::fflush(stderr);
    } else if (verb == "raw") {
      std::string bytes;
      for (std::size_t i = 0; i + 1 < action.argument.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(action.argument.substr(i, 2), nullptr, 16)));
      }
      write(bytes);
    } else if (verb == "flood") {
      const auto space = action.argument.find(' ');
      const long count = std::stol(action.argument.substr(0, space));
      const std::string text = action.argument.substr(space + 1);
      const auto mark = text.find("{n}");
      std::string chunk;
      for (long n = 0; n < count; ++n) {
        std::string line = text;
        if (mark != std::string::npos) line.replace(mark, 3, std::to_string(n));
        chunk += line + "\n";
        if (chunk.size() > 60000) {
          write(chunk);
          chunk.clear();
        }
      }
      write(chunk);
    } else if (verb == "wait") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(action.argument)));
    } else if (verb == "await") {
      while (!std::filesystem::exists(action.argument)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } else if (verb == "hang") {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } else if (verb == "mark") {
      const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch());
      log("mark " + action.argument + " " + std::to_string(now.count()));
    } else if (verb == "close-output") {
      std::fclose(stdout);
      output_closed_ = true;
    } else if (verb == "quit") {
      std::fflush(nullptr);
      std::_Exit(action.argument.empty() ? 0 : std::stoi(action.argument));
    } else if (verb == "crash") {
      std::_Exit(3);
    }
  }

  std::string log_path_;
  bool output_closed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  qm::stand_in::binary_standard_streams();
  const std::string self = argc > 0 ? argv[0] : "WindowsDictation";
  Script script = load_script(self + ".script");
  Helper helper(self + ".log");

  std::string launch = "launch";
  for (int i = 1; i < argc; ++i) launch += std::string(" [") + argv[i] + "]";
  helper.log(launch);
  helper.log("pid " + std::to_string(qm::stand_in::process_id()));

  std::size_t used = 0;
  if (argc > 1 && std::string(argv[1]) == "--list-devices") {
    if (const Block* block = Helper::pick(script.at_list, used)) helper.run(*block);
    return 0;
  }
  if (const Block* block = Helper::pick(script.at_start, used)) helper.run(*block);

  std::map<std::string, std::size_t> used_by_line;
  std::size_t used_other = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    helper.log(line);
    const auto found = script.on_line.find(line);
    const Block* block = found != script.on_line.end()
                             ? Helper::pick(found->second, used_by_line[line])
                             : Helper::pick(script.on_other, used_other);
    if (block != nullptr) {
      helper.run(*block);
    } else if (line == "exit") {
      return 0;
    }
  }
  std::size_t used_eof = 0;
  if (const Block* block = Helper::pick(script.at_eof, used_eof)) helper.run(*block);
  return 0;
}

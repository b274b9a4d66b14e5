// A scripted stand-in for the Piper engine, for tests and benchmarks. It takes Piper's two
// command lines, writes real WAV files (a tone), logs what it receives and reports its own time
// for every request; a script makes it misbehave.
//
//   server:   --model M --json-input --output_dir D --length_scale L --quiet
//             reads {"text": "...", "output_file": "..."} lines; per request it writes the file
//             and then one line on its standard output
//   one-shot: --model M --output_file F --length_scale L
//             reads its text to the end of its input, writes F and ends with status 0
// Any other command line, or a model file that is not there, ends it with status 2 and a text on
// its standard error.
//
// The script is the file named like the program plus ".script"; the log is the program plus
// ".log". Each script line is "<when>: <action> [<argument>]"; the actions of one <when> run in
// the order given, in place of the usual ones:
//   server start        once, before the server reads anything
//   server              every request (usual: wav, answer)
//   server <n>          the n-th request of each server process (1 for the first)
//   one-shot start      once, before the one-shot run reads its text
//   one-shot            after the text is read (usual: wav, quit 0)
// Actions:
//   wav                 write a WAV file (a tone; longer for a longer text) to the output file
//   bytes [<text>]      write exactly these bytes to the output file (none: an empty file)
//   large <n>           write a WAV file of n bytes (at least its header; silence after it)
//   speech <n>          write a WAV file of a tone, n bytes for each byte of the text (at least
//                       its header), as large as the engine's own: about 4,200 bytes a character
//   answer              write one line on standard output
//   stray <n>           write one answer line and n more lines, in one write
//   warn <text>         write the text and LF to standard error
//   flood <bytes>       write that many bytes to standard error (lines of "x")
//   close-input         close standard input
//   ignore              nothing: the request is read and never answered
//   holder <ms>         start a process in a session of its own that inherits the standard
//                       streams and holds them for that many milliseconds (not on Windows); its
//                       id is logged as "holder <pid>"
//   sleep <ms>          do nothing for that many milliseconds
//   pace <us>           do nothing for that many microseconds for each byte of the text, as the
//                       engine takes longer for a longer text
//   hang                sleep until ended
//   quit <code>         end with that status
//
// The log holds "launch" with each argument in brackets, "cwd" and the current folder, "pid" and
// the process id; then for every request "text" and the text received (backslash, LF, CR and TAB
// written as \\, \n, \r and \t), "file" and the output
// file, and "time" and the microseconds from receiving it to its answer.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "script_lines.h"

#if !defined(_WIN32)
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

using qm::stand_in::Action;
using Script = std::map<std::string, std::vector<Action>>;

using qm::stand_in::trim;

Script load_script(const std::string& path) {
  Script script;
  for (const std::string& line : qm::stand_in::script_lines(path)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    script[trim(line.substr(0, colon))].push_back(
        qm::stand_in::parse_action(trim(line.substr(colon + 1))));
  }
  return script;
}

class Log {
 public:
  explicit Log(std::string path) : path_(std::move(path)) {}
  void write(const std::string& line) const {
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out << line << '\n';
  }

 private:
  std::string path_;
};

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

// 16-bit mono PCM at 22050 Hz: 20 ms of silence, a 440 Hz tone, 20 ms of silence.
std::string tone_wav(std::size_t text_length) {
  constexpr std::uint32_t kRate = 22050;
  const std::size_t tone = kRate / 10 + std::min<std::size_t>(text_length, 400) * 50;
  const std::size_t quiet = kRate / 50;
  std::string samples;
  for (std::size_t i = 0; i < quiet + tone + quiet; ++i) {
    double value = 0;
    if (i >= quiet && i < quiet + tone) {
      value = 8000.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * static_cast<double>(i) / kRate);
    }
    put_u16(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value))));
  }
  std::string wav = "RIFF";
  put_u32(wav, static_cast<std::uint32_t>(36 + samples.size()));
  wav += "WAVEfmt ";
  put_u32(wav, 16);
  put_u16(wav, 1);  // PCM
  put_u16(wav, 1);  // mono
  put_u32(wav, kRate);
  put_u32(wav, kRate * 2);
  put_u16(wav, 2);
  put_u16(wav, 16);
  wav += "data";
  put_u32(wav, static_cast<std::uint32_t>(samples.size()));
  return wav + samples;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A WAV file of `size` bytes: the header of 16-bit mono PCM, then silence, written in pieces.
void write_large_wav(const std::string& path, std::uint64_t size) {
  constexpr std::uint64_t kHeader = 44;
  const std::uint64_t samples = size > kHeader ? size - kHeader : 0;
  std::string header = tone_wav(0).substr(0, 40);
  put_u32(header, static_cast<std::uint32_t>(samples));
  const auto riff_size = static_cast<std::uint32_t>(samples + 36);
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((riff_size >> (8 * i)) & 0xFF);
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out << header;
  const std::string quiet(std::size_t{1} << 20, '\0');
  for (std::uint64_t left = samples; left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, quiet.size()));
    out.write(quiet.data(), static_cast<std::streamsize>(piece));
    left -= piece;
  }
}

// A WAV file of `size` bytes: the header of 16-bit mono PCM at 22050 Hz, then a 440 Hz tone (one
// second of it made once and repeated), written at once as the engine writes its files.
void write_tone_wav(const std::string& path, std::uint64_t size) {
  constexpr std::uint32_t kRate = 22050;
  static const std::string second = [] {
    std::string samples;
    for (std::uint32_t i = 0; i < kRate; ++i) {
      const double value =
          8000.0 * std::sin(2.0 * 3.141592653589793 * 440.0 * static_cast<double>(i) / kRate);
      put_u16(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value))));
    }
    return samples;
  }();
  constexpr std::uint64_t kHeader = 44;
  const std::uint64_t samples = size > kHeader ? size - kHeader : 0;
  std::string wav = tone_wav(0).substr(0, 40);
  put_u32(wav, static_cast<std::uint32_t>(samples));
  const auto riff_size = static_cast<std::uint32_t>(samples + 36);
  for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<char>((riff_size >> (8 * i)) & 0xFF);
  wav.reserve(static_cast<std::size_t>(kHeader + samples));
  for (std::uint64_t left = samples; left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, second.size()));
    wav.append(second, 0, piece);
    left -= piece;
  }
  write_file(path, wav);
}

void write_out(const std::string& bytes, FILE* stream) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

// Reads one JSON string literal at `at` (just after its opening quote), with \" and \\ escapes.
std::optional<std::string> read_json_string(const std::string& line, std::size_t& at) {
  std::string out;
  while (at < line.size()) {
    const char c = line[at++];
    if (c == '"') return out;
    if (c == '\\') {
      if (at >= line.size()) return std::nullopt;
      const char next = line[at++];
      if (next != '"' && next != '\\') return std::nullopt;  // no other is ever written
      out.push_back(next);
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    out.push_back(c);
  }
  return std::nullopt;
}

// {"text": "...", "output_file": "..."} exactly as the program writes it.
bool parse_request(const std::string& line, std::string& text, std::string& file) {
  const std::string head = "{\"text\": \"";
  const std::string middle = ", \"output_file\": \"";
  if (line.compare(0, head.size(), head) != 0) return false;
  std::size_t at = head.size();
  auto parsed_text = read_json_string(line, at);
  if (!parsed_text || line.compare(at, middle.size(), middle) != 0) return false;
  at += middle.size();
  auto parsed_file = read_json_string(line, at);
  if (!parsed_file || line.substr(at) != "}") return false;
  text = *parsed_text;
  file = *parsed_file;
  return true;
}

// A process in a session of its own that keeps this one's standard streams open for `hold`; its
// id, or 0 when none was started.
long start_holder(std::chrono::milliseconds hold) {
#if defined(_WIN32)
  (void)hold;
  return 0;
#else
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    std::this_thread::sleep_for(hold);
    std::_Exit(0);
  }
  return pid > 0 ? static_cast<long>(pid) : 0;
#endif
}

class StandIn {
 public:
  StandIn(Script script, Log log) : script_(std::move(script)), log_(std::move(log)) {}

  // Runs the actions of `when`, or `usual` when the script names none.
  void run(const std::string& when, const std::vector<Action>& usual, const std::string& text,
           const std::string& file) {
    const auto found = script_.find(when);
    for (const auto& action : found != script_.end() ? found->second : usual) {
      perform(action, text, file);
    }
  }
  bool names(const std::string& when) const { return script_.count(when) > 0; }

 private:
  void perform(const Action& action, const std::string& text, const std::string& file) {
    const std::string& verb = action.verb;
    if (verb == "wav") {
      write_file(file, tone_wav(text.size()));
    } else if (verb == "bytes") {
      write_file(file, action.argument);
    } else if (verb == "large") {
      write_large_wav(file, std::stoull(action.argument));
    } else if (verb == "speech") {
      write_tone_wav(file, std::stoull(action.argument) * text.size());
    } else if (verb == "answer") {
      write_out("done\n", stdout);
    } else if (verb == "stray") {
      std::string lines = "done\n";
      for (long n = std::stol(action.argument); n > 0; --n)
        lines += "stray " + std::to_string(n) + "\n";
      write_out(lines, stdout);
    } else if (verb == "warn") {
      write_out(action.argument + "\n", stderr);
    } else if (verb == "flood") {
      // In pieces of 1 MiB at most, so that a large flood takes little memory here.
      const long long total = std::stoll(action.argument);
      const std::string line = std::string(79, 'x') + "\n";
      std::string piece;
      for (long long written = 0; written < total; written += 80) {
        piece += line;
        if (piece.size() >= (std::size_t{1} << 20)) write_out(std::exchange(piece, {}), stderr);
      }
      write_out(piece, stderr);
    } else if (verb == "close-input") {
      std::fclose(stdin);
    } else if (verb == "ignore") {
      // The request has been read; nothing answers it.
    } else if (verb == "holder") {
      const long pid = start_holder(std::chrono::milliseconds(std::stol(action.argument)));
      if (pid > 0) log_.write("holder " + std::to_string(pid));
    } else if (verb == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(action.argument)));
    } else if (verb == "pace") {
      std::this_thread::sleep_for(std::chrono::microseconds(std::stoll(action.argument)) *
                                  static_cast<long long>(text.size()));
    } else if (verb == "hang") {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } else if (verb == "quit") {
      std::fflush(nullptr);
      std::_Exit(action.argument.empty() ? 0 : std::stoi(action.argument));
    }
  }

  Script script_;
  Log log_;
};

// The text on one log line: backslash, LF, CR and TAB written as \\, \n, \r and \t.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

long long micros_since(Clock::time_point begun) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun).count();
}

int refuse(const std::string& why) {
  write_out(why + "\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qm::stand_in::binary_standard_streams();
#if defined(_WIN32)
  _setmode(_fileno(stderr), _O_BINARY);  // the error output too carries its bytes as they are
#endif
  const std::string self = argc > 0 ? argv[0] : "piper";
  const Log log(self + ".log");
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string launch = "launch";
  for (const auto& arg : args) launch += " [" + arg + "]";
  log.write(launch);
  log.write("cwd " + std::filesystem::current_path().string());
  log.write("pid " + std::to_string(qm::stand_in::process_id()));
  StandIn stand_in(load_script(self + ".script"), log);

  const bool server = args.size() == 8 && args[0] == "--model" && args[2] == "--json-input" &&
                      args[3] == "--output_dir" && args[5] == "--length_scale" &&
                      args[7] == "--quiet" && std::filesystem::is_directory(args[4]);
  const bool one_shot = args.size() == 6 && args[0] == "--model" && args[2] == "--output_file" &&
                        args[4] == "--length_scale";
  if (!server && !one_shot) return refuse("unexpected command line: " + launch);
  if (!std::filesystem::is_regular_file(std::filesystem::path(args[1]))) {
    return refuse("model not found: " + args[1]);
  }

  if (one_shot) {
    stand_in.run("one-shot start", {}, "", args[3]);
    const std::string text((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
    const auto begun = Clock::now();
    log.write("text " + escaped(text));
    log.write("file " + args[3]);
    stand_in.run("one-shot", {{"wav", ""}}, text, args[3]);
    log.write("time " + std::to_string(micros_since(begun)));
    return 0;
  }

  stand_in.run("server start", {}, "", "");
  std::string line;
  for (int request = 1; std::getline(std::cin, line); ++request) {
    const auto begun = Clock::now();
    std::string text;
    std::string file;
    if (!parse_request(line, text, file)) {
      log.write("bad request " + line);
      continue;
    }
    log.write("text " + escaped(text));
    log.write("file " + file);
    const std::string nth = "server " + std::to_string(request);
    stand_in.run(stand_in.names(nth) ? nth : "server", {{"wav", ""}, {"answer", ""}}, text, file);
    log.write("time " + std::to_string(micros_since(begun)));
  }
  return 0;
}

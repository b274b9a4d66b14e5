// What the scripted stand-ins share: reading their script's lines and actions, and the few calls
// that differ between the systems. Standard library only, so that each stand-in stays one program
// with no library of the project.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace qm::stand_in {

// One action of a script: "<verb> [<argument>]".
struct Action {
  std::string verb;
  std::string argument;
};

inline std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The script's lines, trimmed, without the blank ones and the comments (lines that start with
// "#"). A missing script has no lines.
inline std::vector<std::string> script_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string line = trim(raw);
    if (!line.empty() && line[0] != '#') lines.push_back(std::move(line));
  }
  return lines;
}

// The verb up to the first blank; the argument is the rest after it, as it is.
inline Action parse_action(const std::string& text) {
  const auto space = text.find(' ');
  if (space == std::string::npos) return {text, ""};
  return {text.substr(0, space), text.substr(space + 1)};
}

inline long process_id() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

// Standard input and output carry bytes as they are (no CR LF translation on Windows).
inline void binary_standard_streams() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

}  // namespace qm::stand_in

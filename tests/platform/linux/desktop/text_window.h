// The GTK text window of the X11 tests, run as another program.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace qm::test {

class TextWindow {
 public:
  // With `key_delay`, a slow reader that sleeps that long on every key event.
  explicit TextWindow(const std::string& title,
                      std::chrono::microseconds key_delay = std::chrono::microseconds(0))
      : process_(key_delay.count() > 0 ? std::vector<std::string>{QM_TEXT_WINDOW, title,
                                                                  std::to_string(key_delay.count())}
                                       : std::vector<std::string>{QM_TEXT_WINDOW, title}) {
    const auto ready = process_.read_line(std::chrono::seconds(20));
    if (!ready) return;
    std::istringstream words(*ready);
    std::string word;
    words >> word >> window_ >> pid_;
  }
  bool ok() const { return window_ != 0; }
  unsigned long window() const { return window_; }
  unsigned pid() const { return pid_; }

  // The field's text as UTF-8.
  std::string text() {
    process_.write_line("text");
    const auto line = process_.read_line(std::chrono::seconds(5));
    if (!line || *line == "-") return {};
    std::string bytes;
    for (std::size_t i = 0; i + 1 < line->size(); i += 2) {
      bytes += static_cast<char>(std::stoi(line->substr(i, 2), nullptr, 16));
    }
    return bytes;
  }
  // Takes the keyboard focus from inside the program (without coming to the top).
  bool focus() {
    process_.write_line("focus");
    return process_.read_line(std::chrono::seconds(5)) == "ok";
  }
  // Hands the window's program a key down and up per character of `text`, made inside it, one
  // character per turn of its main loop: the seconds the window itself takes for the text as key
  // events, with no keyboard map or display in between.
  std::optional<double> feed(const std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string line = "feed ";
    for (const char c : text) {
      line += kDigits[static_cast<unsigned char>(c) >> 4];
      line += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    process_.write_line(line);
    const auto answer = process_.read_line(std::chrono::seconds(120));
    if (!answer || answer->rfind("fed ", 0) != 0) return std::nullopt;
    return std::stod(answer->substr(4));
  }
  // Waits until the box holds at least `count` characters, or its text has not changed for 2 s:
  // the monotonic time of the text's last change (as std::chrono::steady_clock counts it) and
  // the characters it then holds.
  std::optional<std::pair<std::chrono::steady_clock::time_point, std::size_t>> await_characters(
      std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    process_.write_line("await " + std::to_string(count));
    const auto answer = process_.read_line(limit);
    if (!answer || answer->rfind("at ", 0) != 0) return std::nullopt;
    std::istringstream words(answer->substr(3));
    long long microseconds = 0;
    std::size_t held = 0;
    if (!(words >> microseconds >> held)) return std::nullopt;
    return std::pair{std::chrono::steady_clock::time_point(std::chrono::microseconds(microseconds)),
                     held};
  }
  void clear() {
    process_.write_line("clear");
    (void)process_.read_line(std::chrono::seconds(5));
  }

 private:
  ChildProcess process_;
  unsigned long window_ = 0;
  unsigned pid_ = 0;
};

}  // namespace qm::test

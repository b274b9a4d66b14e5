// The machine-readable line every benchmark prints per figure, which scripts/bench gathers into
// its closing table: "BENCH name value unit goal met", with "-" for a figure without a goal.
#pragma once

#include <cstdio>
#include <string>

namespace qm::bench {

// A figure without a goal.
inline void print_figure(const std::string& name, double value, const std::string& unit) {
  std::printf("BENCH %s %.3f %s - -\n", name.c_str(), value, unit.c_str());
}

// A figure and its goal (one word, such as "<0.2" or ">=90"), met or not.
inline void print_figure(const std::string& name, double value, const std::string& unit,
                         const std::string& goal, bool met) {
  std::printf("BENCH %s %.3f %s %s %s\n", name.c_str(), value, unit.c_str(), goal.c_str(),
              met ? "met" : "not-met");
}

}  // namespace qm::bench

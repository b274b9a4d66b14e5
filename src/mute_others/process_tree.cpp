/*
 * Finds the program's own processes by climbing from each listed process through its parents until
 * the program is met or the chain ends.
 */
#include "mute_others/process_tree.h"

namespace qm {
namespace {

bool descends_from(ProcessId process, ProcessId own, const ProcessParents& parents) {
  ProcessId current = process;
  // The bound also ends a walk through parents that form a loop, such as 5 to 7 and back to 5.
  for (int step = 0; step < kOwnTreeDepth; ++step) {
    const auto found = parents.find(current);
    if (found == parents.end()) return false;
    const ProcessId parent = found->second;
    if (parent == own) return true;
    if (parent == 0 || parent == current) return false;
    current = parent;
  }
  return false;
}

}  // namespace

std::set<ProcessId> own_process_tree(ProcessId own, const ProcessParents& parents) {
  std::set<ProcessId> tree;
  if (own == 0) return tree;
  tree.insert(own);
  for (const auto& [process, parent] : parents) {
    if (process != 0 && descends_from(process, own, parents)) tree.insert(process);
  }
  return tree;
}

}  // namespace qm

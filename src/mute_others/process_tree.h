// The processes whose sessions are never muted: the program and its descendants.
#pragma once

#include <set>

#include "platform/audio_sessions.h"

namespace qm {

// How many generations below the program still count as its own.
inline constexpr int kOwnTreeDepth = 8;

// `own` and every process whose parent, grandparent, ... up to its 8th ancestor is `own`.
// 0 (an unknown process) is never in it.
std::set<ProcessId> own_process_tree(ProcessId own, const ProcessParents& parents);

}  // namespace qm

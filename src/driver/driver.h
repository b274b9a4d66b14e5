// The command driver: the program's native side without a window, driven by JSON lines.
//   in:  {"id":N,"cmd":"name","args":{...}}
//   out: {"id":N,"ok":true,"value":...} | {"id":N,"ok":false,"error":"..."}   (bytes:
//   {"bytes":b64})
//        {"event":"name","payload":...[,"window":"label"]}   {"shell":"create"|"close","label":...}
//        {"shell":"exit","code":N} (once, when a command asks the program to end; the driver
//        then ends after the request it is reading)
#pragma once

#include <functional>
#include <istream>
#include <string>

#include "platform/shell.h"

namespace qm {

// Reads requests until end of input, waits for every pending answer, runs the exit steps and
// returns the exit code. Every output line (answers, events, shell lines) goes to `write_line`
// whole, without its LF, under the driver's one output lock, from whichever thread made it.
int run_driver(std::istream& in, const std::function<void(const std::string&)>& write_line,
               ShellHooks& hooks, const std::function<void()>& wait_for_tasks);

// run_driver on the process's standard input and output, each line written with its LF and
// flushed at once. Call it before anything else reads standard input or writes standard output.
int run_driver_on_standard_streams(ShellHooks& hooks, const std::function<void()>& wait_for_tasks);

}  // namespace qm

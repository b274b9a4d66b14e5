// What one claude_reply_state costs on a large Claude window: 5,000 elements with 200 replies.
// Prints the element visits and property reads of one call (each is a call into the Claude
// process on Windows), the most reads of any one property of one element, and the time per call,
// which includes the in-memory tree's own work.
//   claude_reply_bench [calls]   (default 50)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_line.h"
#include "claude_reply/claude_reply_state.h"
#include "support/fake_accessibility.h"
#include "support/fake_clock.h"
#include "support/fake_env.h"
#include "support/portable_files.h"

namespace {

using qm::Json;

// Raised by each node() call. fixture() reads it to decide how long the sidebar must be, and main
// prints it as the window's size.
int elements = 0;

// Children are built before their parent and so are already counted. The class name is left out of
// the JSON altogether when it is empty.
Json node(const std::string& type, const std::string& name, const std::string& classes = "",
          Json children = Json::array()) {
  ++elements;
  Json out = {{"controlType", type}, {"name", name}, {"children", std::move(children)}};
  if (!classes.empty()) out["className"] = classes;
  return out;
}

// The rectangle is left, top, right, bottom, so a text is 400 wide and 18 high.
Json text(const std::string& words, int top) {
  Json out = node("Text", words);
  out["rect"] = {100, top, 500, top + 18};
  return out;
}

// One reply of 18 elements: a paragraph of 5, a code block of 7, a paragraph of 4, the group
// around them and its Copy button. Replies stand 500 apart, so reply 1 covers 500 to 760, with its
// button at 762 to 780.
Json reply(int index) {
  const int top = index * 500;
  Json first = node("Group", "", "whitespace-normal");
  for (int i = 0; i < 4; ++i)
    first["children"].push_back(text("words " + std::to_string(i), top + 10));
  Json code = node("Pane", "", "code-block__code !my-0");
  code["controlElement"] = false;
  for (int i = 0; i < 5; ++i)
    code["children"].push_back(text("line " + std::to_string(i), top + 60 + 20 * i));
  code["children"].push_back(node("Button", "Copy code"));
  Json second = node("Group", "", "whitespace-normal");
  for (int i = 0; i < 3; ++i)
    second["children"].push_back(text("more " + std::to_string(i), top + 200));
  Json out = node("Group", "", "font-claude-response relative", {first, code, second});
  out["rect"] = {80, top, 900, top + 260};
  Json copy = node("Button", "Copy");
  copy["rect"] = {100, top + 262, 130, top + 280};
  out["children"].push_back(copy);
  return out;
}

// Builds the whole desktop as JSON. Each of the 200 turns is a question of 4 elements, placed 40
// above its reply, and a reply of 18, which with the document makes 4,401 elements.
Json fixture() {
  Json document = node("Document", "Claude");
  for (int i = 0; i < 200; ++i) {
    Json user = node(
        "Group", "", "font-user-message rounded-3xl",
        {text("question", i * 500 - 40), text("asked", i * 500 - 40), text("here", i * 500 - 40)});
    document["children"].push_back(user);
    document["children"].push_back(reply(i));
  }
  Json sidebar = node("Group", "Recents");
  // Fills the window up to 5,000: with the sidebar itself the count is 4,402, and 199 items of 3
  // elements bring it to 4,999. The window built below is the last one.
  for (int i = 0; elements < 4998; ++i) {
    sidebar["children"].push_back(
        node("ListItem", "", "",
             {node("Text", "chat " + std::to_string(i)), node("Button", "More options")}));
  }
  // The height takes in the last reply, which starts at 99500 and whose Copy button ends at 99780.
  Json window = node("Window", "Claude", "", {sidebar, document});
  window["rect"] = {0, 0, 1600, 100000};
  // The window's "process" must match the "id" of the process entry, here 7.
  return {
      {"processes",
       {{{"id", 7},
         {"image",
          "C:\\Program Files\\WindowsApps\\Claude_0.9.3.0_x64__pzs8sxrjxfjjc\\app\\claude.exe"}}}},
      {"windows",
       {{{"id", "claude"},
         {"handle", 101},
         {"process", 7},
         {"title", "Claude"},
         {"element", window}}}}};
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 50;
  qm::test::FakeClock clock;
  qm::test::FakeEnv env;
  auto loaded = qm::test::FakeAccessibility::from_json(fixture(), clock);
  if (!loaded) {
    std::fprintf(stderr, "claude_reply_bench: %s\n", loaded.error().message.c_str());
    return 1;
  }
  // A reference into `loaded`, which therefore has to stay alive as long as `system` is used.
  auto& desk = *loaded.value();
  const qm::test::PortableFiles files;
  // The one in-memory desktop fills four places of the system, so its counters gather the reads
  // made through any of them.
  qm::chat::ChatSystem system{desk,  desk, desk,  desk,
                              clock, env,  files, [] { return qm::WindowHandle{0}; }};

  // Anything counted while the tree was loaded is dropped, so the counters describe the single
  // call that follows.
  desk.reset_counters();
  const auto state = qm::claude::read_claude_reply_state(system);
  // A call that gave up early would look fast, so the figures are printed only when all 200
  // replies were counted and six recent ones returned.
  if (!state || state->reply_count != 200 || state->recent.size() != 6) {
    std::fprintf(stderr, "claude_reply_bench: the window was not read as expected\n");
    return 1;
  }
  std::printf("window: %d elements, %llu replies\n", elements,
              static_cast<unsigned long long>(state->reply_count));
  // Printed before the timing loop, whose repeated calls would add to the counters.
  std::printf(
      "one call: %zu element visits, %zu property reads, at most %zu reads of one property "
      "of one element\n",
      desk.element_visits(), desk.property_reads(), desk.most_reads_of_one_property());

  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) (void)qm::claude::read_claude_reply_state(system);
  // The time of the whole loop, divided by the calls when printed: 400 ms over 50 calls is 8 ms
  // each.
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "time per call (with the in-memory tree's own work): %.2f ms over %d calls (goal: under "
      "20 ms)\n",
      ms / calls, calls);
  // The goal word is only printed; the comparison beside it decides "met", so the two have to be
  // changed together.
  qm::bench::print_figure("claude_reply_state_call", ms / calls, "ms", "<20", ms / calls < 20);
  return 0;
}

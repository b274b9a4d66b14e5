// The page commands. Each row names its arguments in the order they are checked.
#include "lib/app.h"

namespace qm {

std::vector<CommandRow> build_command_table(App& app) {
  std::vector<CommandRow> rows;
  const auto add = [&rows](CommandRow row) { rows.push_back(std::move(row)); };

  add({"press_log",
       {{"text", ArgType::String}},
       CommandMode::Sync,
       "",
       [&app](Shell&, const CommandArgs& args) {
         app.press_log().append(args.string("text"));
         return Reply::value(nullptr);
       }});
  add({"mark_talk_released", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         auto& focus = app.focus_state();
         focus.talk_release_time.exchange(focus.release_stamp());
         return Reply::value(nullptr);
       }});
  return rows;
}

}  // namespace qm

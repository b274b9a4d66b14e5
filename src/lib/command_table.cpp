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
  add({"set_keep_on_top",
       {{"enabled", ArgType::Boolean}},
       CommandMode::Sync,
       "",
       [&app](Shell&, const CommandArgs& args) {
         app.keep_on_top().apply_keep_on_top(args.boolean("enabled"));
         return Reply::value(nullptr);
       }});
  add({"keep_on_top_state", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         return Reply::value(app.keep_on_top().keep_on_top_state().to_json());
       }});
  add({"show_bar_without_focus", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         app.keep_on_top().show_bar_without_focus();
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

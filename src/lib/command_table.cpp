// The page commands. Each row names its arguments in the order they are checked.
#include "lib/app.h"

namespace qm {
namespace {

// null, or the body's sentence.
Reply reply_of(const Status& status) {
  return status ? Reply::value(nullptr) : Reply::error(status.error().message);
}

}  // namespace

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
  add({"prepare_native_dictation",
       {},
       CommandMode::Sync,
       "",
       [&app](Shell& shell, const CommandArgs&) {
         return reply_of(app.native_speech().prepare(shell));
       }});
  add({"start_native_dictation",
       {},
       CommandMode::Sync,
       "",
       [&app](Shell& shell, const CommandArgs&) {
         return reply_of(app.native_speech().start(shell));
       }});
  add({"stop_native_dictation", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         app.native_speech().stop();
         return Reply::value(nullptr);
       }});
  add({"list_microphones", {}, CommandMode::Pool, "", [&app](Shell&, const CommandArgs&) {
         auto names = app.native_speech().list_microphones();
         if (!names) return Reply::error(names.error().message);
         return Reply::value(Json(*names));
       }});
  add({"microphone_choice", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         return Reply::value(app.native_speech().microphone_choice());
       }});
  add({"set_microphone_choice",
       {{"name", ArgType::String}},
       CommandMode::Sync,
       "",
       [&app](Shell&, const CommandArgs& args) {
         return reply_of(app.native_speech().set_microphone_choice(args.string("name")));
       }});
  return rows;
}

}  // namespace qm

// The page commands. Each row names its arguments in the order they are checked.
#include "lib/app.h"

namespace qm {
namespace {

// Null on success, the body's sentence otherwise.
Reply status_reply(const Status& status) {
  return status ? Reply::value(nullptr) : Reply::error(status.error().message);
}

}  // namespace

// Building the rows only captures `app` by reference and calls nothing on it, so the App
// constructor can pass itself before it is fully built. The rows must not be used after that App
// is gone. Only Pool rows fill in the sentence in the fourth field; list_microphones, also a Pool
// row, leaves it empty.
std::vector<CommandRow> build_command_table(App& app) {
  std::vector<CommandRow> rows;
  // Takes the row by value and moves it in, so the rows stand in the order of the calls below.
  const auto add = [&rows](CommandRow row) { rows.push_back(std::move(row)); };

  add({"press_log",
       {{"text", ArgType::String}},
       CommandMode::Sync,
       "",
       [&app](Shell&, const CommandArgs& args) {
         // Arguments are fetched by name, so the name here must match the row's own argument
         // entry, as in the rows below.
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
         // The status is returned by value, so the JSON is a snapshot and does not follow later
         // changes.
         return Reply::value(app.keep_on_top().keep_on_top_state().to_json());
       }});
  add({"show_bar_without_focus", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         app.keep_on_top().show_bar_without_focus();
         return Reply::value(nullptr);
       }});
  add({"mark_talk_released", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         app.focus_typing().mark_talk_released();
         return Reply::value(nullptr);
       }});
  add({"capture_typing_target", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         auto info = app.focus_typing().capture_typing_target();
         // Success answers with the captured target as JSON, so this body cannot go through
         // status_reply(), which would answer null.
         if (!info) return Reply::error(info.error().message);
         return Reply::value(info->to_json());
       }});
  add({"return_to_typing_target",
       {},
       CommandMode::Pool,
       "Windows stopped responding. Please try again.",
       [&app](Shell&, const CommandArgs&) {
         return status_reply(app.focus_typing().return_to_typing_target());
       }});
  // Given the checking order, a call with both arguments wrong is refused over text, before
  // pressEnter is looked at.
  add({"type_into_typing_target",
       {{"text", ArgType::String}, {"pressEnter", ArgType::Boolean}},
       CommandMode::Pool,
       "Windows stopped responding. Nothing was typed.",
       [&app](Shell&, const CommandArgs& args) {
         return status_reply(app.focus_typing().type_into_typing_target(
             args.string("text"), args.boolean("pressEnter")));
       }});
  add({"send_copy_hotkey",
       {},
       CommandMode::Pool,
       "Windows stopped responding.",
       [&app](Shell&, const CommandArgs&) {
         return status_reply(app.focus_typing().send_copy_hotkey());
       }});
  add({"set_talk_state",
       {{"talking", ArgType::Boolean}},
       CommandMode::Sync,
       "",
       [&app](Shell&, const CommandArgs& args) {
         app.focus_typing().set_talk_state(args.boolean("talking"));
         return Reply::value(nullptr);
       }});
  add({"prepare_native_dictation",
       {},
       CommandMode::Sync,
       "",
       [&app](Shell& shell, const CommandArgs&) {
         // Preparing and starting dictation are the two commands that hand the shell on; the other
         // bodies ignore it.
         return status_reply(app.native_speech().prepare(shell));
       }});
  add({"start_native_dictation",
       {},
       CommandMode::Sync,
       "",
       [&app](Shell& shell, const CommandArgs&) {
         return status_reply(app.native_speech().start(shell));
       }});
  add({"stop_native_dictation", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         // No status is taken from stop(), so the page gets null here, not an error sentence.
         app.native_speech().stop();
         return Reply::value(nullptr);
       }});
  add({"list_microphones", {}, CommandMode::Pool, "", [&app](Shell&, const CommandArgs&) {
         // A listing that succeeds without finding a name still answers with a value, an empty
         // list; only a failed one becomes an error.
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
         // Storing the choice can fail, unlike reading it in the row above, so its status decides
         // the reply.
         return status_reply(app.native_speech().set_microphone_choice(args.string("name")));
       }});
  // The third entry of `voice` marks it optional, which is why the body reads it with
  // optional_string(); text and rate are required.
  add({"synthesize_piper_speech",
       {{"text", ArgType::String}, {"rate", ArgType::Number}, {"voice", ArgType::String, true}},
       CommandMode::Pool,
       std::string(kPiperTaskStoppedText),
       [&app](Shell&, const CommandArgs& args) {
         auto wav =
             synthesize_piper_speech(app.piper_speech(), app.piper_folders(), args.string("text"),
                                     args.number("rate"), args.optional_string("voice"));
         if (!wav) return Reply::error(wav.error().message);
         // The audio goes back as bytes, not as a JSON value, and is moved out of the result to
         // spare a copy; `wav` is not const for that reason.
         return Reply::bytes(std::move(wav).value());
       }});
  return rows;
}

}  // namespace qm

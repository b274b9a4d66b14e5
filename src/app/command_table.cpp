// The page commands. Each row names its arguments in the order they are checked.
#include "app/app.h"
#include "chat_automation/drafts.h"
#include "chat_automation/latest_response.h"
#include "chat_automation/response_state.h"
#include "chat_automation/sending.h"
#include "chat_automation/target_status.h"
#include "claude_reply/claude_reply_state.h"
#include "project_documents/project_documents.h"
#include "reader_echo/recent_claude_texts.h"
#include "reader_echo/voice_reader.h"

namespace qm {
namespace {

// Null on success, the body's sentence otherwise.
Reply status_reply(const Status& status) {
  return status ? Reply::value(nullptr) : Reply::error(status.error().message);
}

// The value as JSON, or the body's sentence.
template <class T, class ToJson>
Reply result_reply(const Result<T>& result, ToJson to_json) {
  // The conversion runs only on success, so it never sees a result without a value.
  return result ? Reply::value(to_json(*result)) : Reply::error(result.error().message);
}

// The last value makes it optional: absent or null reaches the body as nullopt, while a number is
// refused.
const ArgSpec kTarget{"target", ArgType::String, true};
// Required, so null is refused. An empty string passes, because the check looks only at the type.
const ArgSpec kDraft{"draft", ArgType::String};

// The chat-app commands, all on the blocking pool.
void add_chat_commands(App& app, const std::function<void(CommandRow)>& add) {
  // Answered only when a body throws. An error that a body returns keeps its own sentence.
  const std::string stopped(chat::kStoppedUnexpectedly);
  // Captures nothing and is copied into each body, because the bodies run long after this function
  // has returned.
  const auto target_of = [](const CommandArgs& args) { return args.optional_string("target"); };
  // Like every chat row it names no lane, so it runs on the shared one. The body holds the app by
  // reference, which works because the app owns the table and waits for its tasks before it goes.
  add({"claude_reply_state", {}, CommandMode::Pool, stopped, [&app](Shell&, const CommandArgs&) {
         return result_reply(claude::read_claude_reply_state(app.chat()),
                             [](const auto& state) { return state.to_json(); });
       }});
  // One request gives one answer with the text as read at that moment; for newer text the page has
  // to ask again.
  add({"streaming_reply",
       {kTarget},
       CommandMode::Pool,
       stopped,
       [&app, target_of](Shell&, const CommandArgs& args) {
         return result_reply(chat::read_target_texts(app.chat(), target_of(args)),
                             [](const std::string& text) { return Json(text); });
       }});
  // The draft is checked before the target, so a request with both wrong is told only about the
  // draft.
  add({"insert_conversation_draft",
       {kDraft, kTarget},
       CommandMode::Pool,
       stopped,
       [&app, target_of](Shell&, const CommandArgs& args) {
         return status_reply(
             chat::insert_target_draft(app.chat(), args.string("draft"), target_of(args)));
       }});
  add({"clear_conversation_draft",
       {kTarget},
       CommandMode::Pool,
       stopped,
       [&app, target_of](Shell&, const CommandArgs& args) {
         return status_reply(chat::clear_target_draft(app.chat(), target_of(args)));
       }});
  // The text comes with the request. Without it the request is refused before the chat app is
  // touched.
  add({"send_conversation_message",
       {kDraft, kTarget},
       CommandMode::Pool,
       stopped,
       [&app, target_of](Shell&, const CommandArgs& args) {
         return status_reply(chat::send_message(app.chat(), args.string("draft"), target_of(args)));
       }});
  // Never an error: an abnormal end of the body is answered as a record too.
  add({"conversation_target_status",
       {kTarget},
       CommandMode::Pool,
       stopped,
       [&app, target_of](Shell&, const CommandArgs& args) {
         // Caught here and not in the command surface, which would turn the exception into an
         // error reply. A target that is not a string still gets an error, since that check comes
         // before the body.
         try {
           return Reply::value(chat::target_status(app.chat(), target_of(args)).to_json());
         } catch (...) {
           return Reply::value(chat::stopped_status().to_json());
         }
       }});
  // False is an ordinary answer meaning "not in front"; a failure to find out is an error reply
  // instead.
  add({"conversation_is_foreground",
       {kTarget},
       CommandMode::Pool,
       stopped,
       [&app, target_of](Shell&, const CommandArgs& args) {
         return result_reply(chat::target_is_foreground(app.chat(), target_of(args)),
                             [](bool front) { return Json(front); });
       }});
  add({"conversation_response_state",
       {kTarget},
       CommandMode::Pool,
       stopped,
       [&app, target_of](Shell&, const CommandArgs& args) {
         return result_reply(chat::response_state(app.chat(), target_of(args)),
                             [](const auto& state) { return state.to_json(); });
       }});
  // The page gets the text in the reply itself, and an error sentence when the copy fails.
  add({"copy_latest_conversation_response",
       {kTarget},
       CommandMode::Pool,
       stopped,
       [&app, target_of](Shell&, const CommandArgs& args) {
         return result_reply(chat::copy_response(app.chat(), target_of(args)),
                             [](const std::string& text) { return Json(text); });
       }});
}

// The recent transcript texts (on the blocking pool) and the project documents (synchronous).
void add_transcript_and_document_commands(App& app, const std::function<void(CommandRow)>& add) {
  // The collector returns a plain value and no Result, so a throw is the only way this row can
  // fail, and that is answered with the fixed sentence.
  add({"recent_claude_texts",
       {},
       CommandMode::Pool,
       std::string(reader_echo::kTranscriptsStoppedText),
       [&app](Shell&, const CommandArgs&) {
         return Reply::value(
             Json(reader_echo::collect_recent_claude_texts(app.env(), app.files(), app.clock())));
       }});
  // Runs on the main thread, so the handler is held up until the whole list is built.
  add({"list_project_documents", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         return result_reply(
             project_documents::list_project_documents(app.env(), app.files(), app.clock()),
             [](const auto& documents) {
               // Begins as an empty array because a default Json is null: with no documents the
               // page gets [] and can still loop over it.
               Json list = Json::array();
               for (const auto& document : documents) {
                 list.push_back(document.to_json());
               }
               return list;
             });
       }});
  // Only the type of the path is checked here; an error from the reading is passed on with its own
  // sentence.
  add({"read_project_document",
       {{"localRelativePath", ArgType::String}},
       CommandMode::Sync,
       "",
       [&app](Shell&, const CommandArgs& args) {
         return result_reply(project_documents::read_project_document(
                                 app.env(), app.files(), args.string("localRelativePath")),
                             [](const std::string& text) { return Json(text); });
       }});
}

// The link to the sibling voice reader, as tasks on the workers.
void add_voice_reader_commands(App& app, const std::function<void(CommandRow)>& add) {
  // A task, so that waiting for the network does not hold the main thread. The empty sentence has
  // no effect, as only pool commands use it; a throw is answered with the exception's text.
  add({"pause_voice_reader", {}, CommandMode::Task, "", [&app](Shell&, const CommandArgs&) {
         return result_reply(reader_echo::pause_voice_reader(app.env(), app.files(), app.http()),
                             [](bool paused) { return Json(paused); });
       }});
  // Answers null on success, unlike the pause, which answers a boolean.
  add({"resume_voice_reader", {}, CommandMode::Task, "", [&app](Shell&, const CommandArgs&) {
         return status_reply(reader_echo::resume_voice_reader(app.env(), app.files(), app.http()));
       }});
}

// The updater's commands: the check, the prompt and its buttons.
void add_update_commands(App& app, const std::function<void(CommandRow)>& add) {
  // The flag is required, so a request must say whether the check is manual. check returns a plain
  // value, so an outcome it does not throw reaches the page as a value, never as an error reply.
  add({"update_check",
       {{"manual", ArgType::Boolean}},
       CommandMode::Task,
       "",
       [&app](Shell&, const CommandArgs& args) {
         return Reply::value(app.updater().check(args.boolean("manual")));
       }});
  add({"update_pending", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         return Reply::value(app.updater().pending());
       }});
  // later returns nothing, so null says only that the call came back. It gets the shell of this
  // request, as do the skip, the prompt and the install.
  add({"update_later", {}, CommandMode::Sync, "", [&app](Shell& shell, const CommandArgs&) {
         app.updater().later(shell);
         return Reply::value(nullptr);
       }});
  // The page names the version itself; this row does not look it up in what update_pending
  // answers.
  add({"update_skip",
       {{"version", ArgType::String}},
       CommandMode::Sync,
       "",
       [&app](Shell& shell, const CommandArgs& args) {
         app.updater().skip(shell, args.string("version"));
         return Reply::value(nullptr);
       }});
  add({"update_show_prompt", {}, CommandMode::Task, "", [&app](Shell& shell, const CommandArgs&) {
         return status_reply(app.updater().show_prompt(shell));
       }});
  // Runs on a worker while update_later, update_skip and update_pending run on the main thread.
  // The updater can therefore be entered from several threads at once, which a change to it must
  // allow for.
  add({"update_install", {}, CommandMode::Task, "", [&app](Shell& shell, const CommandArgs&) {
         return status_reply(app.updater().install(shell));
       }});
}

}  // namespace

// Called while the App constructor is still running, so it only stores references to the app and
// calls nothing on it. Names must be unique: the lookup takes the first match, and a second row
// with the same name would never run.
std::vector<CommandRow> build_command_table(App& app) {
  std::vector<CommandRow> rows;
  // Refers to the local rows, so it may be used only during this call. The helpers below call it
  // at once and do not keep it.
  const auto add = [&rows](CommandRow row) { rows.push_back(std::move(row)); };

  // Writes to the same log that the focus and speech parts append to. Being synchronous, lines
  // sent one after another are appended in that order.
  add({"press_log",
       {{"text", ArgType::String}},
       CommandMode::Sync,
       "",
       [&app](Shell&, const CommandArgs& args) {
         app.press_log().append(args.string("text"));
         return Reply::value(nullptr);
       }});
  // Answers null whatever came of it; the page reads the outcome with keep_on_top_state.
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
  // Synchronous like the capture below, so the two run in the order the page asks for them. On the
  // workers they could change places.
  add({"mark_talk_released", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         app.focus_typing().mark_talk_released();
         return Reply::value(nullptr);
       }});
  // On success the page gets a description of the target, while the target itself stays with
  // FocusTyping for the commands below.
  add({"capture_typing_target", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         auto info = app.focus_typing().capture_typing_target();
         if (!info) return Reply::error(info.error().message);
         return Reply::value(info->to_json());
       }});
  // The request names no window; the one used is whatever FocusTyping holds. It runs on the pool
  // so that a slow window does not block the main thread.
  add({"return_to_typing_target",
       {},
       CommandMode::Pool,
       "Windows stopped responding. Please try again.",
       [&app](Shell&, const CommandArgs&) {
         return status_reply(app.focus_typing().return_to_typing_target());
       }});
  // Both arguments are required and checked first: with pressEnter missing, the request is refused
  // before anything is typed.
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
  // Synchronous so that true followed by false ends as false. As tasks, the two could finish in
  // the wrong order and leave the state at talking.
  add({"set_talk_state",
       {{"talking", ArgType::Boolean}},
       CommandMode::Sync,
       "",
       [&app](Shell&, const CommandArgs& args) {
         app.talk_sources().set_talk_state(args.boolean("talking"));
         return Reply::value(nullptr);
       }});
  add({"prepare_native_dictation",
       {},
       CommandMode::Sync,
       "",
       [&app](Shell& shell, const CommandArgs&) {
         return status_reply(app.native_speech().prepare(shell));
       }});
  add({"start_native_dictation",
       {},
       CommandMode::Sync,
       "",
       [&app](Shell& shell, const CommandArgs&) {
         return status_reply(app.native_speech().start(shell));
       }});
  // stop returns nothing, so null is answered whether or not a dictation was running.
  add({"stop_native_dictation", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         app.native_speech().stop();
         return Reply::value(nullptr);
       }});
  // The one pool command without a sentence of its own: a throw is answered as "The task for
  // list_microphones failed: " and the exception's text.
  add({"list_microphones", {}, CommandMode::Pool, "", [&app](Shell&, const CommandArgs&) {
         auto names = app.native_speech().list_microphones();
         if (!names) return Reply::error(names.error().message);
         return Reply::value(Json(*names));
       }});
  add({"microphone_choice", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         return Reply::value(app.native_speech().microphone_choice());
       }});
  // Null is refused as an invalid type, so the page has to send a string in every case.
  add({"set_microphone_choice",
       {{"name", ArgType::String}},
       CommandMode::Sync,
       "",
       [&app](Shell&, const CommandArgs& args) {
         return status_reply(app.native_speech().set_microphone_choice(args.string("name")));
       }});
  // On a lane of its own: a Piper that never answers holds only the threads of speech.
  add({"synthesize_piper_speech",
       {{"text", ArgType::String}, {"rate", ArgType::Number}, {"voice", ArgType::String, true}},
       CommandMode::Pool,
       std::string(kPiperTaskStoppedText),
       [&app](Shell&, const CommandArgs& args) {
         // The folders are asked for on each request, not once at the start. The table checks only
         // that the rate is a number, not its range.
         auto wav =
             synthesize_piper_speech(app.piper_speech(), app.piper_folders(), args.string("text"),
                                     args.number("rate"), args.optional_string("voice"));
         if (!wav) return Reply::error(wav.error().message);
         // Sent as raw bytes and not as JSON. The audio is moved into the reply, which spares a
         // copy of a possibly large buffer.
         return Reply::bytes(std::move(wav).value());
       },
       BlockingLane::Speech});
  // Muting other programs: each waits for its audio worker and answers its count.
  add({"mute_other_programs", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         return Reply::value(Json(app.mute_others().run_mute_pass()));
       }});
  // The same pass runs in App::exit, so programs also get their sound back when the page never
  // asks for it.
  add({"unmute_other_programs", {}, CommandMode::Sync, "", [&app](Shell&, const CommandArgs&) {
         return Reply::value(Json(app.mute_others().run_restore_pass()));
       }});
  // These calls only append rows. Their order shows in names() but does not affect which body
  // runs, as no two rows share a name.
  add_chat_commands(app, add);
  add_transcript_and_document_commands(app, add);
  add_voice_reader_commands(app, add);
  add_update_commands(app, add);
  return rows;
}

}  // namespace qm

#include "native_speech/native_speech.h"

#include "native_speech/microphone_choice.h"
#include "native_speech/microphone_list.h"

namespace qm {
namespace {

// Ends a helper whose output has ended though its process runs on: nothing it says can reach
// the program any more, so it is as good as ended and is replaced.
void end_silent_helper(DictationHelper& helper) {
  if (helper.child->terminate()) (void)helper.child->wait();
}

// The helper counts as ended when its process has ended (a failed question counts as not ended)
// or when its output has ended.
bool helper_has_ended(DictationHelper& helper) {
  const auto ended = helper.child->has_ended();
  if (ended.ok() && *ended) return true;
  if (helper.output_ended()) {
    end_silent_helper(helper);
    return true;
  }
  return false;
}

// Replies left from an earlier command (a "listening" that came after its wait had ended, an
// error sent while no command waited) are dropped before a command line is written, so that only
// a reply to this command can answer it. Closed stays: the output has ended.
void drop_earlier_replies(DictationHelper& helper) {
  helper.replies.drop_stale_replies();
}

}  // namespace

Status await_helper_reply(DictationHelper& helper, HelperReply::Kind wanted,
                          std::chrono::milliseconds limit, Clock& clock) {
  const auto begun = clock.now();
  for (;;) {
    if (clock.now() - begun >= limit) return fail(std::string(kTookTooLongText));
    auto reply = helper.replies.try_take();
    if (!reply) {
      // Checked before taking again, so that a reply put in just before the end is not missed.
      if (helper.replies.writer_ended()) {
        reply = helper.replies.try_take();
        if (!reply) return fail(std::string(kTookTooLongText));
      } else {
        const auto left =
            limit - std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - begun);
        clock.sleep_for(std::min(kReplyPoll, left));
        continue;
      }
    }
    if (reply->kind == wanted) return {};
    if (reply->kind == HelperReply::Kind::Failed) return fail(reply->text);
    if (reply->kind == HelperReply::Kind::Closed) return fail(std::string(kClosedUnexpectedlyText));
  }
}

NativeSpeech::NativeSpeech(NativeSpeechPlatform platform)
    : platform_(std::move(platform)), events_(std::make_shared<EventLink>(platform_.press_log)) {}

NativeSpeech::~NativeSpeech() {
  events_->detach();
}

Status NativeSpeech::prepare(Shell& app) {
  std::lock_guard lock(dictation_helper_lock_);
  return prepare_locked(app);
}

Status NativeSpeech::prepare_locked(Shell& app) {
  if (slot_ && !helper_has_ended(*slot_)) return {};

  events_->attach(app);
  auto fresh = spawn_dictation_helper(platform_.launcher, platform_.resource_folder, events_,
                                      platform_.start_reader, platform_.files);
  if (!fresh) return fresh.error();
  // A helper that does not become ready is given up: its handles and its queue go, the process
  // is left to end by itself.
  if (auto ready =
          await_helper_reply(fresh.value(), HelperReply::Kind::Ready, kReadyLimit, platform_.clock);
      !ready) {
    return ready;
  }
  slot_ = std::move(fresh).value();
  return {};
}

Status NativeSpeech::start(Shell& app) {
  if (auto prepared = prepare(app); !prepared) return prepared;
  std::lock_guard lock(dictation_helper_lock_);
  if (!slot_) return fail(std::string(kUnavailableText));
  const std::string command =
      start_command_for(read_microphone_choice(platform_.env, platform_.files));
  drop_earlier_replies(*slot_);
  if (auto sent = send_helper_command(*slot_, command); !sent) return sent;
  return await_helper_reply(*slot_, HelperReply::Kind::Listening, kListeningLimit, platform_.clock);
}

void NativeSpeech::stop() {
  std::lock_guard lock(dictation_helper_lock_);
  if (!slot_) return;
  drop_earlier_replies(*slot_);
  if (!send_helper_command(*slot_, "stop")) return;
  (void)await_helper_reply(*slot_, HelperReply::Kind::Stopped, kStoppedLimit, platform_.clock);
}

void NativeSpeech::end_at_exit() {
  std::optional<DictationHelper> helper;
  {
    std::lock_guard lock(dictation_helper_lock_);
    helper.swap(slot_);
  }
  if (helper) {
    (void)send_helper_command(*helper, "exit");
    bool ended = false;
    for (int check = 0; check < kExitChecks && !ended; ++check) {
      const auto answer = helper->child->has_ended();
      ended = answer.ok() && *answer;
      if (!ended) platform_.clock.sleep_for(kExitCheckPause);
    }
    if (!ended) {
      (void)helper->child->terminate();
      (void)helper->child->wait();
    }
    helper.reset();  // closes its handles and drops its queue
  }
  events_->detach();
}

Result<std::vector<std::string>> NativeSpeech::list_microphones() {
  auto path = dictation_helper_path(platform_.resource_folder);
  if (!path) return path.error();
  return list_microphones_body(platform_.launcher, platform_.clock, *path);
}

std::string NativeSpeech::microphone_choice() const {
  return read_microphone_choice(platform_.env, platform_.files);
}

Status NativeSpeech::set_microphone_choice(std::string_view name) {
  return save_microphone_choice(platform_.env, platform_.files, name);
}

}  // namespace qm

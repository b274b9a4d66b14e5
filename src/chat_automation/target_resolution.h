// Recognising the chat apps' windows and turning a command's `target` into one of them.
#pragma once

#include <optional>
#include <string>

#include "chat_automation/chat_context.h"
#include "chat_automation/target_kind.h"
#include "common/result.h"

namespace qm::chat {

// The path of the executable that owns the element's window, or the window in front.
std::optional<std::string> window_process_image_name(Chat& chat, Element& element);
std::optional<std::string> foreground_process_image_name(Chat& chat);

bool is_claude_app_window(Chat& chat, Element& element);
bool is_chatgpt_process_window(Chat& chat, Element& element);
bool is_antigravity_window(Chat& chat, Element& element);

Result<ElementRef> find_claude_window(Chat& chat);
Result<ElementRef> find_antigravity_window(Chat& chat);
// `wanted`: Codex, ChatGPT, or nullopt for either mode.
Result<ResolvedTarget> find_chatgpt_window(Chat& chat, std::optional<TargetKind> wanted);
Result<ResolvedTarget> resolve_focused_target(Chat& chat);

// nullopt: the mode is not confirmed.
std::optional<ChatGptMode> detect_chatgpt_mode(Chat& chat, const ElementRef& window);
std::optional<TargetKind> chatgpt_window_kind(Chat& chat, const ElementRef& window);

Result<ResolvedTarget> resolve_target(Chat& chat, const std::optional<std::string>& target);

}  // namespace qm::chat

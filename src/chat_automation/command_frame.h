// The start of every conversation command's body: its own accessibility client, and the target
// resolved with it.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "chat_automation/chat_context.h"
#include "chat_automation/target_resolution.h"

namespace qm::chat {

// Runs body(Chat&) with a new client; "Windows accessibility could not start." without one.
template <class Body>
auto with_client(ChatSystem& system, Body&& body) -> decltype(body(std::declval<Chat&>())) {
  auto client = system.accessibility.start_client();
  if (!client || !client.value()) return fail(std::string(kCouldNotStart));
  Chat chat{*client.value(), system, DebugLog(system.env, system.files)};
  return body(chat);
}

// Runs body(Chat&, const ResolvedTarget&) once the target is resolved; the sentences of the
// client and of the resolution otherwise.
template <class Body>
auto with_target(ChatSystem& system, const std::optional<std::string>& target, Body&& body)
    -> decltype(body(std::declval<Chat&>(), std::declval<const ResolvedTarget&>())) {
  return with_client(
      system, [&](Chat& chat) -> decltype(body(chat, std::declval<const ResolvedTarget&>())) {
        const auto resolved = resolve_target(chat, target);
        if (!resolved) return resolved.error();
        return body(chat, *resolved);
      });
}

}  // namespace qm::chat

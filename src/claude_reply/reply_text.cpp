/*
 * Turns a reply element into text with fenced code blocks. collect_message_pieces walks the
 * subtree and records each text with its vertical edges and a code flag; join_message_pieces then
 * uses those, in the order collected, to choose spaces, line breaks and fences.
 */
#include "claude_reply/reply_text.h"

#include "chat_automation/text_rules.h"
#include "common/text.h"

namespace qm::claude {
namespace {

constexpr std::string_view kEnterCode = "\n\n```\n";
constexpr std::string_view kLeaveCode = "\n```\n\n";

bool is_code_token(const std::string& token) {
  return token.starts_with("code-block") || token == "font-mono";
}

bool is_skipped(const std::vector<std::string>& tokens) {
  return chat::has_token(tokens, "font-user-message") ||
         (chat::has_token(tokens, "rounded-3xl") && chat::has_token(tokens, "bg-alpha-2"));
}

}  // namespace

void collect_message_pieces(AccessibilityClient& client, Element& element, bool in_code, int depth,
                            std::vector<MessagePiece>& pieces,
                            const std::vector<std::string>* tokens) {
  if (depth > kMaxTextDepth) return;
  std::vector<std::string> read;
  if (tokens == nullptr) {
    read = chat::class_tokens(element.class_name().value_or(""));
    tokens = &read;
  }
  // Leaves out the whole subtree, so nothing nested in a user message enters the reply.
  if (is_skipped(*tokens)) return;
  bool code = in_code;
  // Once an ancestor is code, everything below it is code too; a child cannot switch it off.
  for (const auto& token : *tokens) code = code || is_code_token(token);

  const auto type = element.control_type();
  if (type && *type == kTextControl) {
    if (const auto name = element.name()) {
      std::string text(trim_white_space(*name));
      if (!text.empty()) {
        // A text without a readable rectangle is still kept, with default edges.
        const auto rect = element.bounding_rectangle().value_or(ElementRect{});
        pieces.push_back({std::move(text), rect.top, rect.bottom, code});
      }
    }
  }
  if (depth == kMaxTextDepth) return;  // the children would lie too deep
  // A step that cannot be read ends the visit of the children.
  for (auto child = client.first_child(element, TreeView::Raw); child && *child;
       child = client.next_sibling(**child, TreeView::Raw)) {
    collect_message_pieces(client, **child, code, depth + 1, pieces);
  }
}

std::string join_message_pieces(const std::vector<MessagePiece>& pieces) {
  std::string out;
  bool code_mode = false;
  const MessagePiece* previous = nullptr;
  for (const auto& piece : pieces) {
    // A change between prose and code brings its own line breaks, so the gap is measured only
    // between pieces of the same sort.
    if (piece.code != code_mode) {
      out += piece.code ? kEnterCode : kLeaveCode;
      code_mode = piece.code;
    } else if (previous != nullptr) {
      // In 64 bits: edges far apart must not wrap around into a small gap.
      const std::int64_t gap =
          static_cast<std::int64_t>(piece.top) - static_cast<std::int64_t>(previous->bottom);
      // A gap of exactly kLineGap already starts a new line in code, or a new paragraph in prose.
      if (gap < kLineGap) {
        out += ' ';
      } else {
        out += code_mode ? "\n" : "\n\n";
      }
    }
    out += piece.text;
    previous = &piece;
  }
  if (code_mode) out += "\n```";
  // Trimming removes the blank lines before an opening fence at the start: a lone code piece "x"
  // becomes "```", "x" and "```" on three lines.
  return std::string(trim_white_space(out));
}

}  // namespace qm::claude

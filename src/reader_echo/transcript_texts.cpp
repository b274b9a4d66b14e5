#include "reader_echo/transcript_texts.h"

#include <optional>

#include "common/json.h"
#include "common/text.h"

namespace qm::reader_echo {
namespace {

constexpr std::string_view kAssistantWord = "\"assistant\"";

// The line's texts in item order; empty for a line that is not used.
std::vector<std::string> line_texts(std::string_view line) {
  std::vector<std::string> texts;
  if (line.find(kAssistantWord) == std::string_view::npos) return texts;
  const std::optional<Json> message = parse_json(line);
  if (!message || !message->is_object()) return texts;
  const auto type = message->find("type");
  if (type == message->end() || *type != "assistant") return texts;
  const auto side_chain = message->find("isSidechain");
  if (side_chain != message->end() && *side_chain == true) return texts;
  const auto body = message->find("message");
  if (body == message->end() || !body->is_object()) return texts;
  const auto content = body->find("content");
  if (content == body->end() || !content->is_array()) return texts;
  for (const Json& item : *content) {
    if (!item.is_object()) continue;
    const auto item_type = item.find("type");
    if (item_type == item.end()) continue;
    const char* key = *item_type == "text"       ? "text"
                      : *item_type == "thinking" ? "thinking"
                                                 : nullptr;
    if (key == nullptr) continue;
    const auto value = item.find(key);
    if (value == item.end() || !value->is_string()) continue;
    const auto& passage = value->get_ref<const std::string&>();
    if (!is_blank(passage)) texts.push_back(passage);
  }
  return texts;
}

// The text's lines, split at LF; a CR right before the LF is dropped, a last line without LF
// counts, and a final LF makes no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::vector<std::string> parse_assistant_texts(std::string_view text) {
  // Only the last 30 are kept, so the lines are read from the end until 30 are found.
  const auto lines = split_lines(text);
  std::vector<std::vector<std::string>> newest_first;
  std::size_t count = 0;
  for (auto line = lines.rbegin(); line != lines.rend() && count < kTextsPerTranscript; ++line) {
    auto texts = line_texts(*line);
    if (texts.empty()) continue;
    count += texts.size();
    newest_first.push_back(std::move(texts));
  }
  std::vector<std::string> all;
  all.reserve(count);
  for (auto texts = newest_first.rbegin(); texts != newest_first.rend(); ++texts) {
    for (auto& passage : *texts) all.push_back(std::move(passage));
  }
  const std::size_t skip = all.size() > kTextsPerTranscript ? all.size() - kTextsPerTranscript : 0;
  return {std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(skip)),
          std::make_move_iterator(all.end())};
}

}  // namespace qm::reader_echo

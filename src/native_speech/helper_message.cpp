#include "native_speech/helper_message.h"

#include <array>
#include <limits>

#include "common/json.h"

namespace qm {
namespace {

enum class Key { Type, Text, IsFinal, Message, Level, Other };

Key key_of(std::string_view name) {
  if (name == "type") return Key::Type;
  if (name == "text") return Key::Text;
  if (name == "isFinal") return Key::IsFinal;
  if (name == "message") return Key::Message;
  if (name == "level") return Key::Level;
  return Key::Other;
}

// Reads the parser's events: only the top-level object's own keys and values matter; anything
// nested deeper belongs to an ignored key.
class MessageReader {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() {
    return top_value([](Key) { return true; });
  }
  bool boolean(bool value) {
    return top_value([&](Key key) {
      if (key != Key::IsFinal) return false;
      message_.is_final = value;
      return true;
    });
  }
  bool number_integer(number_integer_t value) {
    // Only negative integers come here; zero and above are read as unsigned.
    return top_value([&](Key key) {
      if (key != Key::Level || value < 0) return false;
      return set_level(static_cast<number_unsigned_t>(value));
    });
  }
  bool number_unsigned(number_unsigned_t value) {
    return top_value([&](Key key) { return key == Key::Level && set_level(value); });
  }
  bool number_float(number_float_t, const string_t&) {
    return top_value([](Key) { return false; });
  }
  bool string(string_t& value) {
    return top_value([&](Key key) {
      switch (key) {
        case Key::Type:
          message_.type = std::move(value);
          has_type_ = true;
          return true;
        case Key::Text:
          message_.text = std::move(value);
          return true;
        case Key::Message:
          message_.message = std::move(value);
          return true;
        default:
          return false;
      }
    });
  }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) {
    if (depth_ == 0) return false;  // the line must be an object
    return open();
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    if (depth_ != 1) return true;
    current_ = key_of(name);
    if (current_ == Key::Other) return true;
    auto& seen = seen_[static_cast<std::size_t>(current_)];
    if (seen) return false;  // a key of the message occurs twice
    seen = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  std::optional<HelperMessage> result() {
    if (!is_object_ || !has_type_) return std::nullopt;
    return std::move(message_);
  }

 private:
  // A scalar value: at the top of the line it is not an object; inside the top object it is
  // the value of the last key; deeper it belongs to an ignored key.
  template <class Accept>
  bool top_value(Accept accept) {
    if (depth_ == 0) return false;
    if (depth_ > 1 || current_ == Key::Other) return true;
    return accept(current_);
  }

  bool open() {
    if (depth_ == 0) {
      is_object_ = true;
    } else if (depth_ == 1 && current_ != Key::Other) {
      return false;  // no key of the message holds an object or an array
    }
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  bool set_level(number_unsigned_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) return false;
    message_.level = static_cast<std::uint32_t>(value);
    return true;
  }

  HelperMessage message_;
  std::array<bool, 5> seen_{};
  Key current_ = Key::Other;
  int depth_ = 0;
  bool is_object_ = false;
  bool has_type_ = false;
};

}  // namespace

std::optional<HelperMessage> parse_helper_message(std::string_view line) {
  // The JSON reader would skip a byte-order mark at the start; the helper's lines have none.
  if (line.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  if (!json_nesting_within(line)) return std::nullopt;
  MessageReader reader;
  if (!Json::sax_parse(line, &reader)) return std::nullopt;
  return reader.result();
}

}  // namespace qm

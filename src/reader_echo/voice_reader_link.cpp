/*
 * Builds what one command needs to talk to the reader. sibling_reader_client reads the key first
 * and gives up without one, then makes an HTTP client and joins both with a loopback address whose
 * port comes from the environment. Nothing is cached, so each call reads the key file and the
 * variables again.
 */
#include "reader_echo/voice_reader_link.h"

#include <algorithm>

#include "common/text.h"
#include "common/utf8.h"

namespace qm::reader_echo {
namespace {

constexpr std::uint32_t kBasePort = 12446;
constexpr std::uint32_t kHighestPort = 65535;

std::uint32_t port_offset(const Env& env) {
  const auto value = env.get("FL_PORT_OFFSET");
  if (!value) return 0;
  if (!utf8::is_valid(*value)) return 0;
  std::string_view digits = trim_white_space(*value);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint32_t offset = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    offset = offset * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so offset is at most 65535 before the next multiplication and at
    // most 655359 after it, which keeps a long run of digits from wrapping round 32 bits.
    if (offset > kHighestPort) return 0;
  }
  return offset;
}

}  // namespace

std::filesystem::path voice_reader_data_folder(const Env& env) {
  if (const auto folder = env.get("FL_DATA")) return utf8::to_path(*folder);
  return utf8::to_path("C:\\OwnedAI\\loft-keeper");
}

std::filesystem::path voice_reader_key_file(const Env& env) {
  return voice_reader_data_folder(env) / "deck" / "ptt.key";
}

std::optional<std::string> read_voice_reader_key(const Files& files,
                                                 const std::filesystem::path& key_file) {
  const auto text = files.read_whole(key_file);
  if (!text) return std::nullopt;
  if (!utf8::is_valid(*text)) return std::nullopt;
  const std::string_view key = trim_white_space(*text);
  if (key.empty()) return std::nullopt;
  return std::string(key);
}

std::uint16_t voice_reader_port(const Env& env) {
  // An offset of 20 gives 12466; 60000 gives 72446, which is cut to 65535 before the cast, since
  // 16 bits would turn it into 6910.
  return static_cast<std::uint16_t>(std::min(kBasePort + port_offset(env), kHighestPort));
}

std::optional<SiblingReaderClient> sibling_reader_client(const Env& env, const Files& files,
                                                         HttpClientMaker& http) {
  auto key = read_voice_reader_key(files, voice_reader_key_file(env));
  if (!key) return std::nullopt;
  auto client = http.make({.total_limit = kVoiceReaderRequestLimit, .use_system_proxy = false});
  if (!client) return std::nullopt;
  return SiblingReaderClient{
      .base_url = "http://127.0.0.1:" + std::to_string(voice_reader_port(env)),
      .client = std::move(client).value(),
      .key = std::move(*key)};
}

}  // namespace qm::reader_echo

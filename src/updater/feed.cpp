/*
 * Reads the update feed strictly, chooses the address it comes from, and orders version texts.
 * read_feed() turns either JSON form into the same record through set_field(), using a field's
 * position in kFields as its number, and any fault refuses the whole document. The version
 * functions accept any text: parse_version() reduces it to numbers and a suffix mark, and
 * compare_versions() works on those.
 */
#include "updater/feed.h"

#include <array>
#include <set>

#include "common/json.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::updater {
namespace {

// The order is fixed: it gives the positions in the array form and the indexes used in
// set_field(), where 2 is the size.
constexpr std::array<std::string_view, 6> kFields = {"version", "url",   "size",
                                                     "sha256",  "notes", "silent_args"};

Status invalid() {
  return fail("The update feed is not valid.");
}

// One field's value into the record; an Error for a value of the wrong type.
Status set_field(Feed& feed, std::size_t field, const Json& value) {
  if (field == 2) {
    // Negative numbers, numbers with a fraction or exponent, and digits inside a string are all
    // refused.
    if (!value.is_number_unsigned()) return invalid();
    feed.size = value.get<std::uint64_t>();
    return {};
  }
  if (!value.is_string()) return invalid();
  std::string text = value.get<std::string>();
  // The null holds the place of the size, so the indexes stay in step with kFields. It is never
  // followed, as field 2 has returned above.
  std::string* const targets[] = {&feed.version, &feed.url,   nullptr,
                                  &feed.sha256,  &feed.notes, &feed.silent_args};
  *targets[field] = std::move(text);
  return {};
}

}  // namespace

Result<Feed> read_feed(std::string_view document) {
  // The JSON parser would skip a byte order mark without complaint, so it is refused here.
  if (document.starts_with("\xEF\xBB\xBF")) return invalid().error();
  if (!json_nesting_within(document)) return invalid().error();
  bool repeated_key = false;
  std::set<std::string, std::less<>> keys;
  // A parsed object holds one value for each key, so a repeated key can be noticed only while
  // parsing. Depth 1 limits the test to the outermost object's own keys; returning true keeps
  // every value.
  const Json::parser_callback_t on_event = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 &&
        !keys.insert(parsed.get<std::string>()).second) {
      repeated_key = true;
    }
    return true;
  };
  // The last argument turns exceptions off: malformed text gives a discarded value instead.
  const Json value = Json::parse(document.begin(), document.end(), on_event, false);
  if (value.is_discarded() || repeated_key) return invalid().error();

  Feed feed;
  if (value.is_object()) {
    // Only the version is required. Another missing key leaves its field at the default, empty
    // text or 0.
    if (!value.contains("version")) return invalid().error();
    for (std::size_t field = 0; field < kFields.size(); ++field) {
      const auto found = value.find(kFields[field]);
      if (found == value.end()) continue;
      if (auto set = set_field(feed, field, *found); !set) return set.error();
    }
    return feed;
  }
  if (value.is_array()) {
    // A short array fills the leading fields: ["1.5.0"] sets the version alone. An empty one has
    // no version, and more than six values have no field to go to.
    if (value.empty() || value.size() > kFields.size()) return invalid().error();
    for (std::size_t field = 0; field < value.size(); ++field) {
      if (auto set = set_field(feed, field, value[field]); !set) return set.error();
    }
    return feed;
  }
  return invalid().error();
}

bool development_switch_on(const Env& env) {
  const auto value = env.get("VMG_UPDATE_DEV");
  return value && *value == "1";
}

std::string update_feed_url(const Env& env) {
  if (development_switch_on(env)) {
    const auto feed = env.get("QUILLOMEAD_UPDATE_FEED");
    // An override that is empty or not valid UTF-8 falls through to the default address.
    if (feed && !feed->empty() && utf8::is_valid(*feed)) return *feed;
  }
  return "https://" + std::string(kUpdateServerHost) + "/downloads/quillomead/latest.json";
}

HttpClientSettings update_http_settings(std::chrono::milliseconds total_limit) {
  return {.total_limit = total_limit,
          .connect_limit = std::chrono::seconds(8),
          .user_agent = "Quillomead/" + std::string(kCurrentVersion) + " (Windows)",
          .use_system_proxy = true,
          .follow_redirects = true};
}

Result<std::unique_ptr<HttpClient>> update_http_client(HttpClientMaker& maker,
                                                       std::chrono::milliseconds total_limit) {
  return maker.make(update_http_settings(total_limit));
}

// "v1.10-beta" gives the pieces 1 and 10 and a suffix. An empty piece counts as 0, so "1..2" reads
// as 1, 0, 2 and empty text as a single 0, which keeps the list from ever being empty.
ParsedVersion parse_version(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  std::size_t numeric_end = 0;
  while (numeric_end < text.size() &&
         ((text[numeric_end] >= '0' && text[numeric_end] <= '9') || text[numeric_end] == '.')) {
    ++numeric_end;
  }
  ParsedVersion version;
  version.has_suffix = numeric_end < text.size();
  const std::string_view numeric = text.substr(0, numeric_end);
  std::size_t start = 0;
  while (true) {
    const auto dot = numeric.find('.', start);
    const std::string_view piece =
        numeric.substr(start, dot == std::string_view::npos ? dot : dot - start);
    std::uint64_t number = 0;
    bool too_large = false;
    for (const char digit : piece) {
      const auto value = static_cast<std::uint64_t>(digit - '0');
      // Tested before the multiplication, while the overflow can still be foreseen. The mark stays
      // set for the rest of the piece, which then counts as 0 whatever the wrapped number holds.
      if (number > (UINT64_MAX - value) / 10) too_large = true;
      number = number * 10 + value;
    }
    version.pieces.push_back(too_large ? 0 : number);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return version;
}

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
  const auto left = parse_version(a);
  const auto right = parse_version(b);
  // Missing pieces count as 0, so "1.4" equals "1.4.0"; pieces compare as numbers, so "1.10" is
  // above "1.9".
  const std::size_t length = std::max(left.pieces.size(), right.pieces.size());
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint64_t x = i < left.pieces.size() ? left.pieces[i] : 0;
    const std::uint64_t y = i < right.pieces.size() ? right.pieces[i] : 0;
    if (x != y) return x <=> y;
  }
  // With equal numbers, a version with a suffix comes before the plain one: "1.5.0-rc" is less
  // than "1.5.0". The suffix text itself is not compared, so "1.5.0-a" and "1.5.0-b" are equal.
  if (left.has_suffix == right.has_suffix) return std::strong_ordering::equal;
  return left.has_suffix ? std::strong_ordering::less : std::strong_ordering::greater;
}

}  // namespace qm::updater

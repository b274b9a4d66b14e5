/*
 * Takes an http or https address apart into a Url and writes one back as text. parse_url cleans
 * the input, then cuts scheme, authority, path, query and fragment off the front of one shrinking
 * view, percent-encoding user info, path, query and fragment with a set of their own. parse_host
 * turns the host into an IPv6 address, an IPv4 address or a lower-case ASCII name. The first part
 * that does not fit ends the parse with an error. Url::serialise joins the stored parts without
 * encoding them again.
 */
#include "common/url.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace qm {
namespace {

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return lower(c); });
  return out;
}
// Takes only characters that passed is_ascii_hex; others would give a meaningless number.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return lower(c) - 'a' + 10;
}

// The percent-encode sets, each a superset of the one before it.
enum class EncodeSet { fragment, query, special_query, path, userinfo };

// Whether the byte must be written as "%XX" in this part of the address. Control characters and
// bytes above 0x7E are encoded in every set. "%" is in none, so an escape already in the input,
// such as "%20", stays and does not become "%2520".
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  const auto any_of = [c](std::string_view chars) {
    return chars.find(static_cast<char>(c)) != std::string_view::npos;
  };
  switch (set) {
    case EncodeSet::fragment:
      return any_of(" \"<>`");
    case EncodeSet::query:
      return any_of(" \"#<>");
    case EncodeSet::special_query:
      return any_of(" \"#<>'");
    case EncodeSet::path:
      return any_of(" \"#<>?^`{}");
    case EncodeSet::userinfo:
      return any_of(" \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0xf];
    } else {
      out += ch;
    }
  }
}

std::string encoded(std::string_view text, EncodeSet set) {
  std::string out;
  append_encoded(out, text, set);
  return out;
}

// Decodes once, from left to right: "%2541" becomes "%41", not "A". A "%" without two hex digits
// after it stays as it is.
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) &&
        is_ascii_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Gives at least one part, even for an empty text, so callers may use back() at once. "1.2." gives
// "1", "2" and an empty part. The parts point into the text.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// One part of an IPv4 address: decimal, octal after a leading "0", hexadecimal after "0x".
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && lower(text[1]) == 'x') {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  // Only a bare "0x" gets here empty, and it counts as 0.
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
  // Checked before the range error: from_chars moves past all matching digits even when the value
  // overflows, so a foreign character after them still fails. "08" fails here too, as 8 is no
  // octal digit.
  if (end != text.data() + text.size()) return std::nullopt;
  // A number too large for 64 bits is too large for any part of an address.
  if (error == std::errc::result_out_of_range) return std::uint64_t{1} << 40;
  if (error != std::errc{}) return std::nullopt;
  return value;
}

// Decides whether a host must be an IPv4 address, by its last part alone and ignoring one dot at
// the end. "example.1" therefore goes to parse_ipv4 and fails there instead of passing as a name.
bool ends_in_number(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return last.size() >= 2 && last[0] == '0' && lower(last[1]) == 'x' &&
         std::all_of(last.begin() + 2, last.end(), is_ascii_hex);
}

Result<std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("An IPv4 address has at most four parts.");
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = ipv4_number(part);
    if (!number) return fail("An IPv4 address part is not a number.");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("An IPv4 address part is too large.");
  }
  // The last part fills all bytes the others leave: "127.1" has two parts, so the limit is 1 << 24
  // and the result is 127.0.0.1. The 1 << 40 that ipv4_number gives for oversized numbers is
  // beyond even the one-part limit of 1 << 32.
  const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return fail("An IPv4 address is too large.");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
         std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

// Takes the text between the brackets and returns the address in brackets again, in lower case and
// shortened. Pieces are filled from the left; compress remembers where "::" stood, and the pieces
// read after it are moved to the right end later.
Result<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> pieces{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  // Past the end this gives NUL, which is no digit, colon or dot, so the look-ahead below needs no
  // bounds checks.
  const auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
  const auto bad = [] { return fail("The IPv6 address is malformed."); };
  if (at(i) == ':') {
    if (at(i + 1) != ':') return bad();
    i += 2;
    // The "::" takes up one zero piece itself, and compress is the index of the piece after it.
    compress = ++piece;
  }
  while (i < input.size()) {
    if (piece == 8) return bad();
    if (at(i) == ':') {
      if (compress) return bad();
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && i < input.size() && is_ascii_hex(at(i))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(i)));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      // The dotted form fills two pieces, so it can start at piece 6 at the latest.
      if (length == 0 || piece > 6) return bad();
      // The digits just read as hexadecimal are read again as decimal.
      i -= length;
      int numbers_seen = 0;
      while (i < input.size()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(i) != '.' || numbers_seen >= 4) return bad();
          ++i;
        }
        if (!is_ascii_digit(at(i))) return bad();
        while (is_ascii_digit(at(i))) {
          const unsigned digit = static_cast<unsigned>(at(i) - '0');
          if (!ipv4_piece) {
            ipv4_piece = digit;
          } else if (*ipv4_piece == 0) {
            // A further digit after a leading 0 is refused, so "01" is malformed here, while
            // parse_ipv4 takes it as octal.
            return bad();
          } else {
            ipv4_piece = *ipv4_piece * 10 + digit;
          }
          if (*ipv4_piece > 255) return bad();
          ++i;
        }
        // Two numbers share a piece: 192 and 168 give 192 * 0x100 + 168 = 0xC0A8.
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad();
      break;
    }
    if (at(i) == ':') {
      ++i;
      // A single colon at the end is malformed; in "1::" the second colon is still to come and is
      // taken at the top of the loop.
      if (i >= input.size()) return bad();
    } else if (i < input.size()) {
      return bad();
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // For "1::2:3", piece is 4 and compress 2, so two swaps move 3 to index 7 and 2 to index 6,
    // leaving zeros at 1 to 5.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }
  // The longest run of two or more zero pieces (the first of equal runs) is written "::".
  std::optional<std::size_t> run_start;
  // Starting at 1 keeps a lone zero piece from counting as a run.
  std::size_t run_length = 1;
  for (std::size_t start = 0; start < 8;) {
    std::size_t end = start;
    while (end < 8 && pieces[end] == 0) ++end;
    if (end - start > run_length) {
      run_start = start;
      run_length = end - start;
    }
    start = end == start ? start + 1 : end;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t k = 0; k < 8; ++k) {
    if (ignore_zero && pieces[k] == 0) continue;
    ignore_zero = false;
    if (run_start == k) {
      // After the first piece one colon is enough, since the piece before has already written its
      // own.
      out += k == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    // Four digits hold the largest piece, ffff, so to_chars cannot run out of room.
    std::array<char, 4> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), pieces[k], 16).ptr;
    out.append(digits.data(), end);
    if (k != 7) out += ':';
  }
  return out + "]";
}

bool is_forbidden_domain_char(unsigned char c) {
  return c <= 0x20 || c == 0x7f ||
         std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

Result<std::string> parse_host(std::string_view input) {
  if (input.empty()) return fail("The address has no host.");
  if (input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail("The IPv6 address is not closed.");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Decoding comes before the checks, so "%2F" is refused as a slash, and "%41.example" becomes
  // "a.example". A "%" still there afterwards is a forbidden character.
  const std::string domain = lower(percent_decoded(input));
  // Names beyond ASCII would need the international domain name mapping: not taken.
  for (const char ch : domain) {
    const auto c = static_cast<unsigned char>(ch);
    if (c > 0x7e) return fail("The host name is not ASCII.");
    if (is_forbidden_domain_char(c)) return fail("The host name holds a forbidden character.");
  }
  if (domain.empty()) return fail("The address has no host.");
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

// A dot may also be written "%2e" in either case, and such a segment must climb just like "..".
bool is_double_dot(std::string_view segment) {
  const auto s = lower(segment);
  return s == ".." || s == ".%2e" || s == "%2e." || s == "%2e%2e";
}
bool is_single_dot(std::string_view segment) {
  return segment == "." || lower(segment) == "%2e";
}
bool is_slash(char c) {
  return c == '/' || c == '\\';
}

// Cuts control characters and blanks off both ends, and removes tabs and line breaks everywhere,
// so an address wrapped over two lines is joined again.
std::string trimmed_and_cleaned(std::string_view text) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  const std::string input = trimmed_and_cleaned(text);
  // A view into input; what goes into the Url is copied out of it.
  std::string_view rest = input;

  const auto colon = rest.find(':');
  // Checking the first letter is enough here, as the scheme must equal http or https below.
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(rest[0])) {
    return fail("The address has no scheme.");
  }
  Url url;
  url.scheme = lower(rest.substr(0, colon));
  if (url.scheme != "http" && url.scheme != "https")
    return fail("The address is not http or https.");
  // Any number of slashes or backslashes may follow the colon, even none: "http:example.com" has
  // the host example.com.
  rest.remove_prefix(colon + 1);
  while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);

  // The authority ends at the first slash, backslash, "?" or "#"; user info ends at its last "@".
  const auto authority_end = rest.find_first_of("/\\?#");
  const std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  std::string_view host_and_port = authority;
  // In "a@b@host" the user info is "a@b", and its inner "@" is stored as "%40".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user_info = authority.substr(0, at);
    host_and_port = authority.substr(at + 1);
    const auto password_start = user_info.find(':');
    // Without a colon password_start is npos, and substr takes the whole user info.
    url.username = encoded(user_info.substr(0, password_start), EncodeSet::userinfo);
    if (password_start != std::string_view::npos) {
      url.password = encoded(user_info.substr(password_start + 1), EncodeSet::userinfo);
    }
  }

  // The host ends at the first ":" outside brackets.
  std::size_t host_end = host_and_port.size();
  bool in_brackets = false;
  for (std::size_t i = 0; i < host_and_port.size(); ++i) {
    if (host_and_port[i] == '[') in_brackets = true;
    if (host_and_port[i] == ']') in_brackets = false;
    if (host_and_port[i] == ':' && !in_brackets) {
      host_end = i;
      break;
    }
  }
  auto host = parse_host(host_and_port.substr(0, host_end));
  if (!host) return host.error();
  url.host = std::move(host).value();
  if (host_end < host_and_port.size()) {
    const std::string_view port_text = host_and_port.substr(host_end + 1);
    if (!port_text.empty()) {
      if (!std::all_of(port_text.begin(), port_text.end(), is_ascii_digit)) {
        return fail("The port is not a number.");
      }
      std::uint32_t port = 0;
      for (const char c : port_text) {
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so port cannot overflow however long the text is.
        if (port > 65535) return fail("The port is too large.");
      }
      const std::uint32_t default_port = url.scheme == "https" ? 443 : 80;
      if (port != default_port) url.port = static_cast<std::uint16_t>(port);
    }
  }

  // The path: segments between slashes or backslashes, with "." and ".." resolved.
  const auto path_end = rest.find_first_of("?#");
  std::string_view path_text = rest.substr(0, path_end);
  rest = path_end == std::string_view::npos ? std::string_view{} : rest.substr(path_end);
  // The loop's result gets a slash before each segment, so the first one is dropped here. An empty
  // path still yields one empty segment and becomes "/".
  if (!path_text.empty() && is_slash(path_text.front())) path_text.remove_prefix(1);
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < path_text.size() && !is_slash(path_text[end])) ++end;
    const std::string_view segment = path_text.substr(start, end - start);
    const bool last = end == path_text.size();
    if (is_double_dot(segment)) {
      // A ".." at the root has nothing to remove and is ignored: "/../a" gives "/a".
      if (!segments.empty()) segments.pop_back();
      // Keeps the slash at the end: "/a/b/.." becomes "/a/", not "/a".
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(encoded(segment, EncodeSet::path));
    }
    if (last) break;
    start = end + 1;
  }
  for (const auto& segment : segments) url.path += "/" + segment;

  if (!rest.empty() && rest.front() == '?') {
    const auto query_end = rest.find('#');
    // A "?" with nothing after it still sets query, to an empty text, and serialise writes the "?"
    // again.
    url.query =
        encoded(rest.substr(1, query_end == std::string_view::npos ? query_end : query_end - 1),
                EncodeSet::special_query);
    rest = query_end == std::string_view::npos ? std::string_view{} : rest.substr(query_end);
  }
  if (!rest.empty() && rest.front() == '#')
    url.fragment = encoded(rest.substr(1), EncodeSet::fragment);
  return url;
}

std::string Url::serialise() const {
  std::string out = scheme + "://";
  // A password without a user name is written as ":password@"; an empty password is left out
  // together with its colon.
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// For "/a/b" this is "b", and for a path that ends in a slash it is empty. The view points into
// path, so it must not outlive the Url or a change to its path.
std::string_view Url::last_path_segment() const {
  const std::string_view whole = path;
  const auto slash = whole.rfind('/');
  return slash == std::string_view::npos ? whole : whole.substr(slash + 1);
}

}  // namespace qm

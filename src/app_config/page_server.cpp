/*
 * Turns a request path into an embedded file with its content type and policy. The path is decoded
 * and given a leading "/", then a short list of candidates is tried against the table in order.
 * The first hit is described by its own name and bytes, not by the request. The content type comes
 * from the extension, and from the leading bytes when the extension is absent or not listed.
 */
#include "app_config/page_server.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "common/text.h"

namespace qm {
namespace {

constexpr std::string_view kIndex = "/index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Zero is a valid digit, so -1 marks a character that is not hexadecimal.
  return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string lower_extension(std::string_view path) {
  // Only the last path segment is searched for a dot, so "/v1.2/readme" has no extension.
  const auto slash = path.find_last_of('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  return ascii_lower(name.substr(dot + 1));
}

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::string sniff_content_type(std::span<const std::uint8_t> bytes) {
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  // A RIFF file holds a four-byte size between its tag and the form name, so "WAVE" starts at byte
  // 8. The length test keeps subspan(8) within the data.
  if (bytes.size() >= 12 && starts_with_bytes(bytes, "RIFF") &&
      starts_with_bytes(bytes.subspan(8), "WAVE")) {
    return "audio/wav";
  }
  if (starts_with_bytes(bytes, "wOF2")) return "font/woff2";
  if (starts_with_bytes(bytes, "wOFF")) return "font/woff";
  std::string head;
  // Skips leading white space, then gathers at most 16 bytes, enough for the 14 characters of
  // "<!doctype html".
  for (std::size_t i = 0; i < bytes.size() && head.size() < 16; ++i) {
    if (head.empty() && std::isspace(bytes[i])) continue;
    head += static_cast<char>(bytes[i]);
  }
  head = ascii_lower(head);
  if (head.starts_with("<!doctype html") || head.starts_with("<html")) return "text/html";
  return "application/octet-stream";
}

}  // namespace

std::string decode_request_path(std::string_view request_path) {
  // Done before decoding, so an escaped slash at the end, "%2F", survives as "/". A request for
  // "/" becomes empty, which serve_page turns into the index.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string decoded;
  decoded.reserve(request_path.size());
  for (std::size_t i = 0; i < request_path.size(); ++i) {
    // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, "A", while a final "%4"
    // is copied as it stands. Decoding is a single pass, so "%2541" yields "%41" and no further.
    if (request_path[i] == '%' && i + 2 < request_path.size() &&
        hex_value(request_path[i + 1]) >= 0 && hex_value(request_path[i + 2]) >= 0) {
      decoded +=
          static_cast<char>(hex_value(request_path[i + 1]) * 16 + hex_value(request_path[i + 2]));
      i += 2;
    } else {
      decoded += request_path[i];
    }
  }
  return decoded;
}

std::optional<PageResponse> serve_page(const AssetTable& assets, std::string_view request_path,
                                       std::string_view html_policy) {
  std::string path = decode_request_path(request_path);
  if (path.empty()) {
    path = std::string(kIndex);
  } else if (path.front() != '/') {
    path.insert(path.begin(), '/');  // the table's keys carry their leading "/"
  }
  // The table is a map from whole paths: a path is looked up as it is, so ".." or a NUL in it
  // names no file and reaches nothing beyond the table.
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                 std::string(kIndex)};
  // "/help" tries "/help", "/help.html", "/help/index.html" and finally "/index.html", so an
  // unknown path gets the index page rather than a failure.
  for (const auto& candidate : candidates) {
    const auto file = assets.find(candidate);
    if (!file) continue;
    // The bytes are a view of the table's data, not a copy, so that data must outlive the
    // response. Path and type follow the candidate: "/help" answered by "/help.html" is reported
    // as HTML.
    PageResponse response{
        .path = candidate,
        .bytes = file->bytes,
        .content_type = content_type_for(candidate, file->bytes),
        .content_security_policy = std::nullopt,
    };
    if (ends_with(candidate, ".html")) response.content_security_policy = std::string(html_policy);
    return response;
  }
  return std::nullopt;
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
  // Keep the size equal to the number of entries. A larger one would leave empty pairs at the end,
  // and these would match a path without an extension and give it an empty type instead of
  // sniffing its bytes.
  static const std::array<std::pair<std::string_view, std::string_view>, 20> kByExtension = {{
      {"html", "text/html"},       {"htm", "text/html"},    {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},     {"json", "application/json"},
      {"map", "application/json"}, {"woff2", "font/woff2"}, {"woff", "font/woff"},
      {"ttf", "font/ttf"},         {"otf", "font/otf"},     {"svg", "image/svg+xml"},
      {"png", "image/png"},        {"jpg", "image/jpeg"},   {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},        {"webp", "image/webp"},  {"ico", "image/x-icon"},
      {"wav", "audio/wav"},        {"txt", "text/plain"},
  }};
  // Lower-cased to fit the table's keys, so "/Logo.PNG" is found as "png".
  const std::string extension = lower_extension(path);
  for (const auto& [known, type] : kByExtension) {
    if (extension == known) return std::string(type);
  }
  return sniff_content_type(bytes);
}

}  // namespace qm

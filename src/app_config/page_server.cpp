#include "app_config/page_server.h"

namespace qm {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size()) {
      const int high = hex_value(path[i + 1]);
      const int low = hex_value(path[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += path[i];
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string content_type_of(std::string_view name) {
  struct Type {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr Type kTypes[] = {{".html", "text/html; charset=utf-8"},
                                    {".js", "text/javascript; charset=utf-8"},
                                    {".mjs", "text/javascript; charset=utf-8"},
                                    {".css", "text/css; charset=utf-8"},
                                    {".json", "application/json"},
                                    {".svg", "image/svg+xml"},
                                    {".png", "image/png"},
                                    {".ico", "image/x-icon"},
                                    {".woff2", "font/woff2"},
                                    {".woff", "font/woff"},
                                    {".wav", "audio/wav"},
                                    {".txt", "text/plain; charset=utf-8"}};
  for (const auto& type : kTypes) {
    if (ends_with(name, type.extension)) return std::string(type.type);
  }
  return "application/octet-stream";
}

}  // namespace

std::string content_security_policy(std::string_view ipc_origin,
                                    std::span<const std::string> script_hashes) {
  std::string scripts = "script-src 'self'";
  for (const auto& hash : script_hashes) scripts += " " + hash;
  return "default-src 'self'; style-src 'self' 'unsafe-inline'; " + scripts +
         "; media-src 'self' blob:; connect-src 'self' ipc: " + std::string(ipc_origin);
}

std::optional<ServedFile> serve_page_file(const AssetTable& assets, std::string_view request_path,
                                          const std::string& policy) {
  std::string path(request_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  path = percent_decoded(path);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const auto& name : candidates) {
    const auto file = assets.find("/" + name);
    if (!file) continue;
    ServedFile served{content_type_of(name), file->bytes, std::nullopt};
    if (ends_with(name, ".html")) served.policy = policy;
    return served;
  }
  return std::nullopt;
}

}  // namespace qm

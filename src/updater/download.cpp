/*
 * Decides which addresses and file names an update may use, and downloads the installer under
 * those rules. download_installer() takes the response through two callbacks: the status one
 * creates the file, the chunk one counts, hashes, writes and reports progress. The verdict falls
 * after the stream has ended and the file is closed, and every failure goes through one helper
 * that removes the file.
 */
#include "updater/download.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "common/text.h"
#include "common/utf8.h"
#include "common/windows_device_names.h"
#include "platform/sha256.h"
#include "updater/install_script.h"

namespace qm::updater {
namespace {

// High half of each byte first, so 10 gives "0a". Lower case matters: the result is compared as
// plain text with the digest from expected_sha256().
std::string hex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const auto byte : digest) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
  }
  return out;
}

// The 128-bit product keeps part * 100 from overflowing for very large sizes. The result is
// rounded down, so 199 of 200 gives 99. The whole must not be zero; the caller has by then counted
// at least one byte that fits within it.
unsigned percent_of(std::uint64_t part, std::uint64_t whole) {
  __extension__ using Wide = unsigned __int128;
  return static_cast<unsigned>(static_cast<Wide>(part) * 100 / whole);
}

}  // namespace

std::string not_from_update_server_text() {
  return "This update is not from " + std::string(kUpdateServerHost) + ", so it was not installed.";
}

std::optional<Url> trusted_update_url(std::string_view address, const Env& env) {
  auto url = parse_url(address);
  if (!url) return std::nullopt;
  // The host must be equal as a whole, so a subdomain of the update server is refused.
  if (url->scheme == "https" && url->host == kUpdateServerHost) return std::move(url).value();
  if (development_switch_on(env) && url->scheme == "http" && url->host == "127.0.0.1") {
    return std::move(url).value();
  }
  return std::nullopt;
}

std::string sanitize_file_name(std::string_view name) {
  std::string out;
  // Works on decoded characters, not bytes: one accented letter becomes one "_", and the result is
  // pure ASCII.
  for (const char32_t c : utf8::decode_lossy(name)) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    out += kept ? static_cast<char>(c) : '_';
  }
  return out;
}

std::string installer_file_name(const Url& url) {
  constexpr std::string_view kFallback = "Quillomead-setup.exe";
  const auto segment = url.last_path_segment();
  if (segment.empty()) return std::string(kFallback);
  const std::string name = sanitize_file_name(segment);
  // Windows drops dots at the end of a name, and reads a device name before any extension.
  std::string plain = ascii_lower(name);
  while (!plain.empty() && plain.back() == '.') plain.pop_back();
  // The stem ends at the first dot, not the last: "Con.tar.exe" is tested as "con" and falls back.
  // The lower-cased copy serves only these tests; an accepted name keeps its own case.
  const std::string_view stem = std::string_view(plain).substr(0, plain.find('.'));
  if (plain.empty() || plain == kInstallScriptName || plain == kUpdateLogName ||
      is_windows_device_name(stem)) {
    return std::string(kFallback);
  }
  return name;
}

std::optional<std::string> expected_sha256(std::string_view feed_digest) {
  std::string digest = ascii_lower(trim_white_space(feed_digest));
  // Counted after trimming, so blanks around the digest do no harm. 64 digits are the 32 bytes of
  // a SHA-256.
  if (digest.size() != 64) return std::nullopt;
  const bool all_hex = std::all_of(digest.begin(), digest.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
  if (!all_hex) return std::nullopt;
  return digest;
}

std::string progress_text(unsigned percent) {
  return std::string(kDownloadingText) + " " + std::to_string(percent) + "%";
}

Status download_installer(HttpClientMaker& http, const Sha256Maker& sha256, const Files& files,
                          const DownloadRequest& request,
                          const std::function<void(std::string_view)>& progress) {
  std::unique_ptr<CreatedFile> file;
  // Whatever bears the installer's name goes (a link itself, never what it leads to); the
  // mismatch says the file was deleted only when it was.
  const auto failed = [&](std::string_view text) -> Status {
    // Closed before the removal, since Windows can refuse to delete a file that is still open.
    if (file) (void)file->close();
    std::error_code error;
    std::filesystem::remove(request.installer_path, error);  // gone, or not there at all
    if (text == kMismatchText && error) return fail(std::string(kMismatchKeptText));
    return fail(std::string(text));
  };
  auto client = update_http_client(http, std::chrono::seconds(600));
  if (!client) return failed(kNoConnectionText);

  bool written = true;
  const auto digest = sha256.start();
  std::uint64_t downloaded = 0;
  // 101 is no possible percentage, so the first one due is reported even when it is 0.
  unsigned last_percent = 101;
  bool too_long = false;
  // The file is created only once a 2xx status has arrived, so the body of an error page is never
  // written under the installer's name.
  const auto on_status = [&](int status) {
    if (status < 200 || status > 299) return false;
    auto created = files.create_fresh(request.installer_path);
    if (!created) return false;
    file = std::move(created).value();
    return true;
  };
  const auto on_chunk = [&](std::span<const std::uint8_t> chunk) {
    if (chunk.empty()) return true;
    // Counted before hashing and writing, so a chunk that passes the announced size never reaches
    // the disk. The second comparison catches a counter that has wrapped round.
    downloaded += chunk.size();
    if (downloaded > request.size || downloaded < chunk.size()) {
      too_long = true;
      return false;
    }
    digest->add(chunk);
    // Written as it arrives, so a failed write is seen at its chunk.
    written =
        file->write(std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()))
            .ok();
    if (!written) return false;
    const unsigned percent = percent_of(downloaded, request.size);
    // Only values that land on a multiple of five are reported, each once in a row. With 1,000
    // bytes in chunks of 30 the values run 3, 6, 9, 12, 15, and 15% is the first one shown.
    if (percent % 5 == 0 && percent != last_percent) {
      last_percent = percent;
      progress(progress_text(percent));
    }
    return true;
  };
  const auto end =
      (*client)->stream({.method = "GET", .url = request.url.serialise()}, on_status, on_chunk);
  // The exchange empties the pointer, so failed() does not close the file a second time. It stays
  // false when no file was ever created.
  const bool closed = file && std::exchange(file, nullptr)->close().ok();
  // Tested first: refusing a chunk also cuts the stream short, which the next test would report as
  // a lost connection.
  if (too_long) return failed(kMismatchText);
  if (!end || *end != HttpBodyEnd::complete || !written || !closed) {
    return failed(kNoConnectionText);
  }
  // The size test catches a body that ended early but cleanly; the digest is finished only when
  // the length is right.
  if (downloaded != request.size || hex(digest->finish()) != request.sha256) {
    return failed(kMismatchText);
  }
  return {};
}

}  // namespace qm::updater

// The installer's download: the address test, the file name, and the download that counts,
// hashes and writes each piece as it arrives and accepts the file only when size and digest match.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/url.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/sha256.h"
#include "updater/feed.h"

namespace qm::updater {

inline constexpr std::string_view kNoConnectionText =
    "Couldn't download the update \u2014 are you online?";
inline constexpr std::string_view kMismatchText =
    "The download didn't match the website's size and SHA-256 check, so it was not installed "
    "(the file was deleted).";
// The same when the refused file could not be deleted.
inline constexpr std::string_view kMismatchKeptText =
    "The download didn't match the website's size and SHA-256 check, so it was not installed "
    "(the file could not be deleted).";
inline constexpr std::string_view kIncompleteText =
    "The update information is incomplete, so it was not installed.";
inline constexpr std::string_view kDownloadingText = "Downloading the update\u2026";

std::string not_from_update_server_text();

// The parsed address when an installer may be fetched from it: https on the update server, or
// plain http on 127.0.0.1 while the development switch is on.
std::optional<Url> trusted_update_url(std::string_view address, const Env& env);

// Every character but ASCII letters, digits, ".", "_" and "-" becomes "_".
std::string sanitize_file_name(std::string_view name);

// The installer's file name from the checked address: its last path segment, sanitized; a name
// Windows would not keep as an ordinary file of its own (a device name such as CON or COM1 with
// or without an extension, only dots) or one of the updater's own files falls back to
// "Quillomead-setup.exe".
std::string installer_file_name(const Url& url);

// The feed's digest trimmed and lower-cased; none unless it is 64 hexadecimal digits.
std::optional<std::string> expected_sha256(std::string_view feed_digest);

// "Downloading the update… N%".
std::string progress_text(unsigned percent);

struct DownloadRequest {
  Url url;
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::filesystem::path installer_path;
};

// Streams the installer into a file created anew (Files::create_fresh: never through a link);
// whatever bears its name is deleted on every failure. The failure is the mismatch text (the
// kept-file text when the refused file could not be deleted) or the no-connection text.
Status download_installer(HttpClientMaker& http, const Sha256Maker& sha256, const Files& files,
                          const DownloadRequest& request,
                          const std::function<void(std::string_view)>& progress);

}  // namespace qm::updater

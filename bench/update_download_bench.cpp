// The installer download over the loopback HTTP server: 200 MB fetched, counted, hashed, written
// and verified by the updater, against `curl -o FILE` of the same file in the same run. Prints
// both rates (best of five each, taken in turns), their ratio (goal: the updater at least 90 % of
// curl's rate), and the SHA-256 rate alone over the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_line.h"
#include "common/json.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/sha256.h"
#include "support/child_process.h"
#include "support/digest_text.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "updater/download.h"

namespace {

// The unit behind every MB/s here is 1,048,576 bytes, and it is also the size of the blocks
// written and hashed.
constexpr std::size_t kMegabyte = 1024 * 1024;
// 200 × 1,048,576 = 209,715,200 bytes. The figures below divide a literal 200 by the seconds, so
// that number must change together with this one.
constexpr std::size_t kTotal = 200 * kMegabyte;
constexpr int kRounds = 5;

// The steady clock never jumps when the system time is set, so a difference cannot come out
// negative.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 200 MB of pseudo-random bytes (xorshift), written a megabyte at a time.
void write_installer(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // 131,072 words of 8 bytes fill one block exactly.
  std::vector<std::uint64_t> block(kMegabyte / sizeof(std::uint64_t));
  // The state must not be zero, since xorshift would then yield zeros for ever. The fixed start
  // gives the same bytes on each run.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::size_t done = 0; done < kTotal; done += kMegabyte) {
    // The state carries on from one block to the next, so the blocks do not repeat each other.
    for (auto& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(kMegabyte));
  }
}

// The file's digest, read a megabyte at a time; the seconds the hashing alone took.
std::string digest_of(const std::filesystem::path& path, double& hash_seconds) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(kMegabyte);
  const auto stream = qm::system_sha256().start();
  hash_seconds = 0;
  // A short last read sets the fail bit but still leaves bytes in the block, which gcount reports.
  // For 200 MB there are 200 full reads, then one of 0 bytes that ends the loop.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    // The clock starts after the read, so disk time stays out of the hash rate.
    const auto start = std::chrono::steady_clock::now();
    stream->add({reinterpret_cast<const std::uint8_t*>(block.data()),
                 static_cast<std::size_t>(in.gcount())});
    hash_seconds += seconds_since(start);
  }
  const auto digest = stream->finish();
  return qm::test::hex_text(digest);
}

}  // namespace

int main() {
  qm::test::TempFolder folder;
  const auto source = folder.path() / "Quillomead-setup.exe";
  write_installer(source);
  double hash_seconds = 0;
  const std::string digest = digest_of(source, hash_seconds);
  std::printf("sha256 alone: %.0f MB/s (200 MB in %.2f s)\n", 200 / hash_seconds, hash_seconds);

  // The route names the file to send rather than holding its bytes. The script is written first
  // because the server gets its path at the start.
  qm::test::write_bytes(
      folder.path() / "script.json",
      qm::dump_json(qm::Json{{"routes",
                              {{{"method", "GET"},
                                {"path", "/setup.exe"},
                                {"response", {{"body_file", source.string()}}}}}}}));
  // Declared after the folder, so it is destroyed before the folder that holds the files it
  // serves.
  qm::test::ChildProcess server({QM_STAND_IN_HTTP_SERVER, (folder.path() / "script.json").string(),
                                 (folder.path() / "requests.jsonl").string()},
                                {.error_folder = folder.path()});
  const auto line = server.read_line(std::chrono::seconds(10));
  if (!line || !line->starts_with("port ")) {
    std::printf("the loopback server did not start: %s\n", server.error_output().c_str());
    return 1;
  }
  // Five characters are dropped from the line: "port 8080" becomes "8080".
  const std::string address = "http://127.0.0.1:" + line->substr(5) + "/setup.exe";
  const auto url = qm::parse_url(address);

  // Larger than any real time, so the first round replaces both values.
  double best_curl = 1e9;
  double best_ours = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto curl_file = folder.path() / "curl.exe";
    const auto curl_start = std::chrono::steady_clock::now();
    // The proxy option makes curl go straight to the loopback address whatever the environment
    // sets. No progress is shown, but errors still are.
    qm::test::ChildProcess curl({"/usr/bin/env", "curl", "--silent", "--show-error", "--noproxy",
                                 "*", "-o", curl_file.string(), address},
                                {.error_folder = folder.path(), .pipes = false});
    const auto code = curl.wait_for_exit(std::chrono::minutes(10));
    // Taken before the checks and the removal, but it includes starting the curl process and
    // waiting for its end.
    const double curl_seconds = seconds_since(curl_start);
    std::error_code error;
    // With an error code given, file_size does not throw for a missing file; it returns the
    // largest value, which differs from kTotal and so counts as a failure.
    if (code != 0 || std::filesystem::file_size(curl_file, error) != kTotal) {
      std::printf("curl failed: %s\n", curl.error_output().c_str());
      return 1;
    }
    std::filesystem::remove(curl_file);
    best_curl = std::min(best_curl, curl_seconds);

    const auto ours_start = std::chrono::steady_clock::now();
    const auto done = qm::updater::download_installer(
        qm::system_http_client_maker(), qm::system_sha256(), qm::system_files(),
        {.url = *url,
         .size = kTotal,
         .sha256 = digest,
         .installer_path = folder.path() / "Quillomead-setup-1.5.exe"},
        [](std::string_view) {});
    const double ours_seconds = seconds_since(ours_start);
    if (!done) {
      std::printf("the updater's download failed: %s\n", done.error().message.c_str());
      return 1;
    }
    std::filesystem::remove(folder.path() / "Quillomead-setup-1.5.exe");
    best_ours = std::min(best_ours, ours_seconds);
  }
  std::printf("curl -o: %.0f MB/s (200 MB in %.2f s)\n", 200 / best_curl, best_curl);
  std::printf("update download and verification: %.0f MB/s (200 MB in %.2f s)\n", 200 / best_ours,
              best_ours);
  // Rates are inverse to times, so curl's time goes on top: 0.40 s for curl against 0.50 s for the
  // updater gives 80 %.
  const double ratio = 100 * best_curl / best_ours;
  std::printf("updater / curl: %.0f %% (goal: at least 90 %%)\n", ratio);
  qm::bench::print_figure("update_download", 200 / best_ours, "MB/s");
  qm::bench::print_figure("update_download_curl", 200 / best_curl, "MB/s");
  // Missing the goal is only reported through the last argument; the exit code stays 0.
  qm::bench::print_figure("update_download_of_curl", ratio, "%", ">=90", ratio >= 90);
  return 0;
}

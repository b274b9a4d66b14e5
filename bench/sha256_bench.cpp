// The installer check's costs over 200 MB: the SHA-256 rate alone (64 KiB pieces, as a download
// delivers them), and the whole per-chunk work of the download (count, hash, write to a file)
// with the network left out.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_line.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "support/digest_text.h"
#include "support/fake_http_client.h"
#include "support/temp_folder.h"
#include "updater/download.h"

namespace {

// An exact multiple of kPiece: 209,715,200 / 65,536 = 3,200 pieces. With a remainder the hash loop
// would run past kTotal, while the division that sizes the chunk list would round down, so the two
// runs would cover different data.
constexpr std::size_t kTotal = 200u * 1024 * 1024;
constexpr std::size_t kPiece = 64 * 1024;

// Uses the monotonic clock, so a change of the system time during a run can't distort the figure.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::string piece(kPiece, '\0');
  // The cast keeps the low byte, giving 7, 138, 13 (from 269) and so on; as 131 is odd, each run
  // of 256 bytes holds every byte value once.
  for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(i * 131 + 7);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());

  const auto hash_start = std::chrono::steady_clock::now();
  const auto stream = qm::system_sha256().start();
  for (std::size_t done = 0; done < kTotal; done += kPiece) stream->add({bytes, piece.size()});
  // Finishing falls inside the timed span, and the digest becomes the expected hash of the
  // download below, which carries the same bytes.
  const std::string digest = qm::test::hex_text(stream->finish());
  const double hash_seconds = seconds_since(hash_start);
  std::printf("sha256 alone: %.0f MB/s (200 MB in %.2f s)\n", 200 / hash_seconds, hash_seconds);
  qm::bench::print_figure("sha256_alone", 200 / hash_seconds, "MB/s");

  qm::test::TempFolder folder;
  qm::test::FakeHttpClientMaker http;
  const std::string address = "http://127.0.0.1:1/setup.exe";
  // All 3,200 chunks are built before the second clock starts, so filling this list isn't timed.
  http.answer(address, {.chunks = std::vector<std::string>(kTotal / kPiece, piece)});
  const auto download_start = std::chrono::steady_clock::now();
  const auto done = qm::updater::download_installer(http, qm::system_sha256(), qm::system_files(),
                                                    {.url = *qm::parse_url(address),
                                                     .size = kTotal,
                                                     .sha256 = digest,
                                                     .installer_path = folder.path() / "setup.exe"},
                                                    [](std::string_view) {});
  const double download_seconds = seconds_since(download_start);
  // The first figure is already printed by now; a failed download only withholds the second.
  if (!done) {
    std::printf("download failed: %s\n", done.error().message.c_str());
    return 1;
  }
  std::printf("count, hash and write: %.0f MB/s (200 MB in %.2f s)\n", 200 / download_seconds,
              download_seconds);
  qm::bench::print_figure("count_hash_write", 200 / download_seconds, "MB/s");
  return 0;
}

#include "piper_speech/piper_wav_file.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>

namespace qm {

std::filesystem::path piper_temp_wav_path(const std::filesystem::path& temp_folder,
                                          std::uint32_t process_id, Clock::Wall now,
                                          std::uint64_t counter) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const unsigned long long nanoseconds =
      since_epoch < 0 ? 0ULL : static_cast<unsigned long long>(since_epoch);
  return temp_folder / ("vessimoran-piper-" + std::to_string(process_id) + "-" +
                        std::to_string(nanoseconds) + "-" + std::to_string(counter) + ".wav");
}

std::optional<std::vector<std::uint8_t>> read_file_once(const std::filesystem::path& path) {
  // Only a regular file, and no more of it than its size when it was looked at: an engine that
  // leaves a FIFO or a link to an endless device at the path gets no answer from it, and nothing
  // waits for a writer or fills memory.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || error) return std::nullopt;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size >= std::vector<std::uint8_t>().max_size()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::optional<std::vector<std::uint8_t>> take_file(const std::filesystem::path& path) {
  auto bytes = read_file_once(path);
  remove_quietly(path);
  return bytes;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

bool starts_riff(const std::vector<std::uint8_t>& bytes) {
  static constexpr std::uint8_t kRiff[] = {'R', 'I', 'F', 'F'};
  return bytes.size() >= 4 && std::equal(std::begin(kRiff), std::end(kRiff), bytes.begin());
}

}  // namespace qm

#include "piper_speech/piper_wav_file.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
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

std::optional<std::vector<std::uint8_t>> take_file(const std::filesystem::path& path) {
  std::optional<std::vector<std::uint8_t>> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::vector<char> read((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      if (!in.bad()) bytes = std::vector<std::uint8_t>(read.begin(), read.end());
    }
  }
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

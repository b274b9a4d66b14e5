/*
 * Maps the name of a shared object to a file path in a folder that belongs to the current user
 * alone, and gives no path when that folder fails its checks.
 */
#include "platform/linux/system/named_object_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace qm {
namespace {

std::optional<std::string> private_folder() {
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
    folder = std::string(runtime) + "/quillomead";
  } else {
    folder = "/tmp/quillomead-" + std::to_string(::getuid());
  }
  ::mkdir(folder.c_str(), 0700);
  // The result of mkdir is not used, since the folder may exist already; these facts decide. lstat
  // does not follow a symbolic link, so a link fails the directory test.
  struct stat info {};
  // Refuse a folder another user made or could write: it would let them hold our objects.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 0077) != 0) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace

std::optional<std::string> named_object_path(std::string_view name, std::string_view suffix) {
  constexpr std::string_view kLocal = "Local\\";
  if (name.substr(0, kLocal.size()) == kLocal) name.remove_prefix(kLocal.size());
  std::string file;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    // A slash becomes "_" too, so the name stays one path component: "Local\a/b" gives "a_b".
    file += plain ? c : '_';
  }
  const auto folder = private_folder();
  if (!folder || file.empty()) return std::nullopt;
  return *folder + "/" + file + std::string(suffix);
}

}  // namespace qm

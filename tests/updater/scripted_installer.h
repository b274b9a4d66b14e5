// The installer the updater's tests serve, and the feed that offers it.
#pragma once

#include <string>

#include "common/json.h"
#include "support/digest_text.h"

namespace qm::test {

inline const std::string kScriptedInstaller = "MZ the new installer";

// A feed of `version` whose installer, at `url`, is `installer` (its size and digest).
inline Json installer_feed(const std::string& version, const std::string& url,
                           const std::string& installer = kScriptedInstaller,
                           const std::string& silent_args = "") {
  return Json{{"version", version},
              {"url", url},
              {"size", installer.size()},
              {"sha256", sha256_text(installer)},
              {"notes", "N"},
              {"silent_args", silent_args}};
}

}  // namespace qm::test

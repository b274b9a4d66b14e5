// Which relative paths of the documents folder may be read.
#pragma once

#include <string_view>

namespace qm::project_documents {

// The path-safety rule, in Windows path syntax ("/" and "\" both separate components; empty
// components and "." components after the first are skipped). Refused: the empty path, a path
// that starts with a separator (a root, a UNC or device path), with a drive ("C:"), with "." as
// its first component, or that has a ".." component or a component that names a device.
bool is_safe_project_path(std::string_view path);

// Whether Windows would open a device instead of a file for this path component: it holds NUL, or
// its name is one of is_windows_device_name's (common/windows_device_names.h), alone or with an
// extension (what comes from the first "." or ":" on) and with any spaces before that.
bool names_a_device(std::string_view component);

}  // namespace qm::project_documents

// The element search: one depth-first walk of the control view in pre-order, from a root that is
// never a result itself, with conditions tested in order; no waiting and no retry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/accessibility.h"

namespace qm::chat {

inline constexpr unsigned kDefaultDepthLimit = 7;

// The facility's error of a failed search, as the debug log writes it.
struct SearchError {
  std::int32_t code = 0;
  std::string message;
  std::string debug_form() const;
};

struct ElementSearch {
  ElementRef root;  // null: the desktop
  // The root is level 1; an element's children are visited while its level is below the limit.
  unsigned depth_limit = kDefaultDepthLimit;
  std::optional<int> control_type;  // and IsControlElement reads true
  std::optional<std::string> name;  // equal with ASCII letters compared without case
  std::function<bool(Element&)> predicate;
};

template <class T>
struct Found {
  std::optional<T> value;
  std::optional<SearchError> error;  // set when nothing was found
  explicit operator bool() const { return value.has_value(); }
};

Found<ElementRef> find_first(AccessibilityClient& client, const ElementSearch& search);
// Never an empty list: finding nothing is a failure.
Found<std::vector<ElementRef>> find_all(AccessibilityClient& client, const ElementSearch& search);

// The walk under both searches: `visit` answers Stop to stop it. False when a step of the walk
// could not be read (UI Automation reported an error): the elements visited are then not all
// there are, and a search over them fails.
enum class WalkStep { Continue, Stop };
bool walk_control_view(AccessibilityClient& client, Element& root, unsigned depth_limit,
                       const std::function<WalkStep(Element&, const ElementRef&)>& visit);

// Enabled and not off-screen; a property that cannot be read makes it not live. IsOffscreen is
// read only for an enabled element.
bool is_live_element(Element& element);

// ASCII letters compared without regard to case; lengths must be equal.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace qm::chat

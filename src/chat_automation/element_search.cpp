/*
 * Walks the control view and collects the elements that meet a search's conditions. find_first and
 * find_all differ only in the callback they hand to run, which tests each visited element and
 * drives walk_control_view. A walk can end early in two ways that must stay apart: a stop asked
 * for by the visitor is a normal end, while a tree step that cannot be read is a failure. A
 * failure discards what was gathered, so find_all does not return a partial list.
 */
#include "chat_automation/element_search.h"

#include "chat_automation/debug_log.h"

namespace qm::chat {
namespace {

constexpr std::int32_t kNotFoundCode = -2147220991;    // 0x80040201: no element is available
constexpr std::int32_t kReadFailedCode = -2147467259;  // 0x80004005

// Taken is the answer for an element that does not match; the walk goes on and still visits its
// children.
enum class Test { Taken, Passed, Failed };

// Holds references to its caller's arguments, so it must not outlive the call that creates it.
struct Walker {
  AccessibilityClient& client;
  const std::function<WalkStep(Element&, const ElementRef&)>& visit;
  unsigned depth_limit;

  // children returns false both for a stop and for a failure; this flag tells them apart.
  bool failed = false;

  // False when the walk was stopped, or failed.
  bool children(Element& element, unsigned level) {
    // The root is level 1, so a limit of 2 visits only its direct children and a limit of 1 visits
    // nothing.
    if (level >= depth_limit) return true;
    for (auto child = client.first_child(element, TreeView::Control);;
         child = client.next_sibling(**child, TreeView::Control)) {
      if (!child) {
        failed = true;  // the rest of the children cannot be told
        return false;
      }
      // The outer value says that the read worked, the inner one whether there is an element: null
      // here is the normal end of the siblings.
      if (!*child) return true;
      // The element is visited before its children, which gives the results their pre-order.
      if (visit(**child, *child) == WalkStep::Stop) return false;
      if (!children(**child, level + 1)) return false;
    }
  }
};

char ascii_fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Passed: every condition said yes. Failed: a built-in condition could not read its property.
Test test(const ElementSearch& search, Element& element) {
  // The order matters: a property is read only after the earlier conditions held, so an unreadable
  // name on an element of another control type cannot fail the search.
  if (search.control_type) {
    const auto type = element.control_type();
    if (!type) return Test::Failed;
    if (*type != *search.control_type) return Test::Taken;
    const auto control = element.is_control_element();
    if (!control) return Test::Failed;
    if (!*control) return Test::Taken;
  }
  if (search.name) {
    const auto name = element.name();
    if (!name) return Test::Failed;
    if (!ascii_equal_ignoring_case(*name, *search.name)) return Test::Taken;
  }
  // A predicate can only say yes or no, so a property it cannot read skips the element instead of
  // ending the search.
  if (search.predicate && !search.predicate(element)) return Test::Taken;
  return Test::Passed;
}

// Runs the search; `take` answers false to stop at a found element.
std::optional<SearchError> run(AccessibilityClient& client, const ElementSearch& search,
                               const std::function<bool(const ElementRef&)>& take) {
  ElementRef root = search.root ? search.root : client.root();
  if (!root) return SearchError{kNotFoundCode, "the root element is not available"};
  std::optional<SearchError> error;
  const bool walked = walk_control_view(
      client, *root, search.depth_limit, [&](Element& element, const ElementRef& ref) {
        switch (test(search, element)) {
          case Test::Failed:
            error = SearchError{kReadFailedCode, "a property could not be read"};
            return WalkStep::Stop;
          case Test::Passed:
            return take(ref) ? WalkStep::Continue : WalkStep::Stop;
          case Test::Taken:
            break;
        }
        return WalkStep::Continue;
      });
  // A stop by the visitor leaves walked true, so this covers only a failed step in the tree.
  if (!walked && !error) return SearchError{kReadFailedCode, "the tree could not be walked"};
  return error;
}

}  // namespace

std::string SearchError::debug_form() const {
  return "Error { code: " + std::to_string(code) + ", message: " + chat::debug_form(message) + " }";
}

bool walk_control_view(AccessibilityClient& client, Element& root, unsigned depth_limit,
                       const std::function<WalkStep(Element&, const ElementRef&)>& visit) {
  Walker walker{client, visit, depth_limit};
  (void)walker.children(root, 1);
  return !walker.failed;
}

Found<ElementRef> find_first(AccessibilityClient& client, const ElementSearch& search) {
  Found<ElementRef> found;
  const auto error = run(client, search, [&](const ElementRef& element) {
    found.value = element;
    return false;
  });
  if (error) {
    found.value.reset();
    found.error = error;
  } else if (!found.value) {
    found.error = SearchError{kNotFoundCode, "no element matched the search"};
  }
  return found;
}

Found<std::vector<ElementRef>> find_all(AccessibilityClient& client, const ElementSearch& search) {
  std::vector<ElementRef> elements;
  Found<std::vector<ElementRef>> found;
  found.error = run(client, search, [&](const ElementRef& element) {
    elements.push_back(element);
    return true;
  });
  // An error can arrive after some matches were collected; they are dropped here.
  if (found.error) return found;
  if (elements.empty()) {
    found.error = SearchError{kNotFoundCode, "no element matched the search"};
    return found;
  }
  found.value = std::move(elements);
  return found;
}

bool is_live_element(Element& element) {
  const auto enabled = element.is_enabled();
  // A failed read and a false value are both rejected, so the caller cannot tell them apart.
  if (!enabled || !*enabled) return false;
  const auto offscreen = element.is_offscreen();
  return offscreen && !*offscreen;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_fold(a[i]) != ascii_fold(b[i])) return false;
  }
  return true;
}

}  // namespace qm::chat

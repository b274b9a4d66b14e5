// The element search: depth, order, the root, conditions and how unreadable properties count.
#include <gtest/gtest.h>

#include "chat_automation/chat_fixture.h"
#include "chat_automation/element_search.h"

namespace qm::test {
namespace {

using chat::ElementSearch;

// Runs the element search over small fake desktops and checks which elements come back, in what
// order, and when a search fails as a whole. The fixture's tests share one tree and one client,
// started in the constructor, and compare plain lists of names. The free tests build their own
// desktop because they need properties or tree steps that cannot be read. Together they separate a
// property a predicate may shrug off from a failure that ends the walk.
class ElementSearchTest : public ChatTest {
 protected:
  ElementSearchTest() {
    // Levels count from the desktop root: root 1, windows 2, "child" 3, "grandchild" 4. "hidden"
    // is not a control element, so the walk passes through it and "promoted" counts as level 3,
    // not 4. The client is started only after this tree is loaded, since it comes from the desktop
    // that loading makes.
    load_text(R"({"windows": [
      {"id": "w", "handle": 7, "element": {"name": "Claude", "controlType": "Window", "children": [
        {"id": "child", "name": "CLAUDE", "controlType": "Group", "children": [
          {"id": "grandchild", "name": "claude", "controlType": "Group"}]},
        {"id": "hidden", "controlType": "Pane", "controlElement": false, "children": [
          {"id": "promoted", "name": "Claude ", "controlType": "Group"}]},
        {"id": "off", "name": "Claude", "controlType": "Group", "offscreen": true},
        {"id": "noread", "name": "x", "controlType": "Button", "unreadable": ["offscreen"]}]}},
      {"id": "v", "handle": 8, "element": {"name": "Other", "controlType": "Window"}}]})");
    client = std::move(desk().start_client()).value();
  }

  // A failed search gives an empty list here, so a test that cares about failure must check the
  // result itself. An unreadable name shows as "?" and keeps its place in the order.
  std::vector<std::string> names_of(const chat::Found<std::vector<ElementRef>>& found) {
    std::vector<std::string> out;
    if (found) {
      for (const auto& e : *found.value) out.push_back(e->name().value_or("?"));
    }
    return out;
  }
  std::unique_ptr<AccessibilityClient> client;
};

TEST_F(ElementSearchTest, DepthLimitCountsTheRootAsLevelOne) {
  // With three levels "grandchild" is out of reach, but "Claude " is found through its skipped
  // parent.
  const auto three = chat::find_all(*client, {.depth_limit = 3, .control_type = kGroupControl});
  EXPECT_EQ(names_of(three), (std::vector<std::string>{"CLAUDE", "Claude ", "Claude"}));
  const auto four = chat::find_all(*client, {.depth_limit = 4, .control_type = kGroupControl});
  // The level-four "claude" comes right after its parent and before the parent's siblings: the
  // walk goes down before it goes across.
  EXPECT_EQ(names_of(four), (std::vector<std::string>{"CLAUDE", "claude", "Claude ", "Claude"}));
}

TEST_F(ElementSearchTest, NameConditionIgnoresAsciiCaseButNotLength) {
  const auto found = chat::find_all(*client, {.depth_limit = 10, .name = "Claude"});
  // The window itself comes first. "Claude " with its trailing space is not a match, and the
  // offscreen "Claude" is, because visibility is no built-in condition.
  EXPECT_EQ(names_of(found), (std::vector<std::string>{"Claude", "CLAUDE", "claude", "Claude"}));
}

TEST_F(ElementSearchTest, RootIsNeverTaken) {
  const ElementRef window =
      chat::find_first(*client, {.control_type = kWindowControl}).value.value();
  // The root is the only Window in its own subtree, so leaving it out leaves nothing. A search
  // with no match answers an error, not an empty list.
  const auto inside =
      chat::find_all(*client, {.root = window, .depth_limit = 40, .control_type = kWindowControl});
  EXPECT_FALSE(inside);
  ASSERT_TRUE(inside.error);
}

TEST_F(ElementSearchTest, PredicateAnswersNoForUnreadablePropertiesAndTheWalkGoesOn) {
  const auto live = chat::find_all(
      *client,
      {.depth_limit = 10, .control_type = kGroupControl, .predicate = chat::is_live_element});
  // The last "Claude" drops out because it is offscreen; the walk still reaches everything before
  // it.
  EXPECT_EQ(names_of(live), (std::vector<std::string>{"CLAUDE", "claude", "Claude "}));
  const auto buttons = chat::find_all(
      *client,
      {.depth_limit = 10, .control_type = kButtonControl, .predicate = chat::is_live_element});
  EXPECT_FALSE(buttons);  // the only button's IsOffscreen cannot be read: not live
}

TEST(ElementSearchFailure, UnreadableBuiltInConditionEndsTheWalk) {
  FakeClock clock;
  auto loaded = FakeAccessibility::parse(R"({"windows": [
      {"id": "a", "element": {"name": "A", "controlType": "Window", "unreadable": ["name"]}},
      {"id": "b", "element": {"name": "Claude", "controlType": "Window"}}]})",
                                         clock);
  ASSERT_TRUE(loaded.ok());
  auto desk = std::move(loaded).value();
  auto client = std::move(desk->start_client()).value();
  // Window "a" comes first and its name cannot be read, so the built-in name condition fails the
  // search before the matching window "b" is reached. The predicate below turns the same
  // unreadable name into "", which is just a mismatch, and the walk goes on to "b".
  EXPECT_FALSE(chat::find_first(*client, {.depth_limit = 3, .name = "Claude"}));
  EXPECT_TRUE(chat::find_first(*client, {.depth_limit = 3, .predicate = [](Element& e) {
                                           return e.name().value_or("") == "Claude";
                                         }}));
}

// UI Automation can fail a step of the walk (the first child, the next sibling): the children
// seen until then are not all there are, so the search fails instead of answering them, and
// through a target search the app counts as not open.
TEST(ElementSearchFailure, AFailedStepOfTheWalkFailsTheSearch) {
  struct Case {
    const char* what;
    const char* unreadable;  // on the window "w"'s first child, "group"
  } const cases[] = {{"next sibling", "nextSibling"}, {"first child", "firstChild"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock clock;
    Json fixture = Json::parse(R"({"windows": [
      {"id": "w", "element": {"name": "Claude", "controlType": "Window", "children": [
        {"id": "group", "name": "G", "controlType": "Group", "children": [
          {"id": "inner", "name": "Send", "controlType": "Button"}]},
        {"id": "later", "name": "Send", "controlType": "Button"}]}},
      {"id": "v", "element": {"name": "Claude", "controlType": "Window"}}]})");
    auto loaded = FakeAccessibility::from_json(fixture, clock);
    ASSERT_TRUE(loaded.ok());
    auto client = std::move(loaded.value()->start_client()).value();
    // Whole, both buttons and both windows are found.
    const auto buttons =
        chat::find_all(*client, {.depth_limit = 4, .control_type = kButtonControl});
    ASSERT_TRUE(buttons);
    EXPECT_EQ(buttons.value->size(), 2u);

    // Only the first child of "w" is changed. A failed next sibling hides "later" and a failed
    // first child hides "inner", so one button could still be reached in each case, yet the search
    // must not answer with just that one.
    fixture["windows"][0]["element"]["children"][0]["unreadable"] = Json::array({c.unreadable});
    loaded = FakeAccessibility::from_json(fixture, clock);
    ASSERT_TRUE(loaded.ok());
    client = std::move(loaded.value()->start_client()).value();
    const auto partial =
        chat::find_all(*client, {.depth_limit = 4, .control_type = kButtonControl});
    EXPECT_FALSE(partial);
    ASSERT_TRUE(partial.error);
    EXPECT_EQ(partial.error->debug_form(),
              "Error { code: -2147467259, message: \"the tree could not be walked\" }");
    // Both windows match by name, but the walk goes through the children of "w" before it gets to
    // "v", so the failed step spoils this search too.
    EXPECT_FALSE(chat::find_all(
        *client, {.depth_limit = 4, .control_type = kWindowControl, .name = "Claude"}));
    // A search that ends before the failing step is whole.
    EXPECT_TRUE(chat::find_first(*client, {.depth_limit = 3, .control_type = kWindowControl}));
  }
}

TEST(FixtureLoading, RefusesFixturesNestedTooDeeply) {
  FakeClock clock;
  std::string deep = R"({"windows": [{"id": "w", "element": )";
  // Each turn opens an object and an array, so the two loops make 1000 nested levels around the
  // innermost element. The brackets are closed in matching order, which keeps the text
  // well-formed: the refusal is for depth, not syntax.
  for (int i = 0; i < 500; ++i) deep += R"({"children": [)";
  deep += "{}";
  for (int i = 0; i < 500; ++i) deep += "]}";
  deep += "}]}";
  const auto loaded = FakeAccessibility::parse(deep, clock);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message, "the fixture is nested too deeply");
}

}  // namespace
}  // namespace qm::test

/*
 * Checks which shell operations each window label may call. Three lists split the operations into
 * queries open to both windows, operations for main alone, and those that main and update share;
 * the tests run the lists against the grants and expect Granted, Refused or Unknown. Another test
 * ties the lists to shell_operations(), so an operation added there must also be put in one of the
 * lists here. The last test reads the grants out of the built app context instead of making them
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_config/app_context.h"
#include "app_config/grants.h"

namespace qm {
namespace {

const std::vector<std::string> kQueries = {
    "scaleFactor",    "innerSize",        "outerSize",     "innerPosition", "outerPosition",
    "cursorPosition", "isMinimized",      "isMaximized",   "isFocused",     "isVisible",
    "isDecorated",    "isResizable",      "isAlwaysOnTop", "title",         "currentMonitor",
    "primaryMonitor", "availableMonitors"};

const std::vector<std::string> kMainOnly = {"minimize",
                                            "show",
                                            "setFocus",
                                            "setPosition",
                                            "setResizable",
                                            "startDragging",
                                            "unmaximize",
                                            "setAlwaysOnTop",
                                            "setDecorations",
                                            "setShadow",
                                            "setVisibleOnAllWorkspaces",
                                            "setShape",
                                            "clipboardReadText",
                                            "clipboardWriteText",
                                            "shortcutRegister",
                                            "shortcutUnregister",
                                            "shortcutUnregisterAll",
                                            "shortcutIsRegistered"};

// Keep these out of kMainOnly: the update test expects Granted for each name here and Refused for
// each name there.
const std::vector<std::string> kMainAndUpdate = {"close", "setSize"};

TEST(CommandGrants, BothWindowsMayUseTheQueriesOfTheDefaultSet) {
  const auto grants = CommandGrants::for_program();
  for (const auto* label : {"main", "update"}) {
    for (const auto& op : kQueries) {
      EXPECT_EQ(grants.check(label, op), ShellOpAccess::Granted) << label << " " << op;
    }
  }
}

// The answer is Refused and not Unknown, because the names come from shell_operations() and so
// exist. A foreign label does not even get the queries that main and update share.
TEST(CommandGrants, AWindowThatIsNotTheProgramsIsGrantedNothing) {
  const auto grants = CommandGrants::for_program();
  for (const auto& op : shell_operations()) {
    EXPECT_EQ(grants.check("elsewhere", op), ShellOpAccess::Refused) << op;
  }
}

TEST(CommandGrants, MainMayUseEveryOperationOfItsRow) {
  const auto grants = CommandGrants::for_program();
  for (const auto& op : kMainOnly)
    EXPECT_EQ(grants.check("main", op), ShellOpAccess::Granted) << op;
  for (const auto& op : kMainAndUpdate) {
    EXPECT_EQ(grants.check("main", op), ShellOpAccess::Granted) << op;
  }
}

TEST(CommandGrants, UpdateMayOnlyCloseAndResizeItself) {
  const auto grants = CommandGrants::for_program();
  for (const auto& op : kMainAndUpdate) {
    EXPECT_EQ(grants.check("update", op), ShellOpAccess::Granted) << op;
  }
  for (const auto& op : kMainOnly) {
    EXPECT_EQ(grants.check("update", op), ShellOpAccess::Refused) << op;
  }
}

// Labels are compared exactly: "Main" differs from "main" by case alone and is refused, and so is
// the empty label.
TEST(CommandGrants, AnUnlistedWindowGetsOnlyTheDefaultSet) {
  const auto grants = CommandGrants::for_program();
  for (const auto& op : kMainAndUpdate) {
    EXPECT_EQ(grants.check("Main", op), ShellOpAccess::Refused) << op;
    EXPECT_EQ(grants.check("", op), ShellOpAccess::Refused) << op;
  }
}

// Whether a name is known does not depend on the window, so main gets the same answer as update.
// Names are matched exactly too: "setsize" differs from setSize in case, "setSize " by a trailing
// space, and both are Unknown.
TEST(CommandGrants, NamesOutsideTheChannelAreUnknownWhateverTheWindow) {
  const auto grants = CommandGrants::for_program();
  for (const auto* op :
       {"", "setsize", "setSize ", "press_log", "isMaximizable", "toggleMaximize"}) {
    EXPECT_EQ(grants.check("main", op), ShellOpAccess::Unknown) << op;
    EXPECT_EQ(grants.check("update", op), ShellOpAccess::Unknown) << op;
  }
}

TEST(CommandGrants, EveryOperationIsKnownExactlyOnce) {
  const auto& ops = shell_operations();
  // The sizes add up to 17 + 18 + 2 = 37. As each of these 37 different names is then found
  // exactly once, the table has no room for an operation that the lists leave out.
  EXPECT_EQ(ops.size(), kQueries.size() + kMainOnly.size() + kMainAndUpdate.size());
  for (const auto& list : {kQueries, kMainOnly, kMainAndUpdate}) {
    for (const auto& op : list) {
      EXPECT_EQ(std::count(ops.begin(), ops.end(), op), 1) << op;
    }
  }
}

TEST(CommandGrants, RefusalAndUnknownTexts) {
  // The refusal quotes the window label but not the operation, while the other text quotes the
  // operation. Both are compared in full, including the final period.
  EXPECT_EQ(refused_operation_text("update", "setPosition"),
            "The window \"update\" is not allowed to setPosition.");
  EXPECT_EQ(unknown_operation_text("fly"), "Unknown shell operation \"fly\".");
}

TEST(CommandGrants, TheConfigurationCarriesTheProgramsGrants) {
  // Being static, the table outlives the context built from it. It can be empty because the grants
  // checked here do not depend on the assets.
  static const AssetTable assets({});
  const auto context = build_app_context(assets);
  EXPECT_EQ(context.grants.check("update", "setSize"), ShellOpAccess::Granted);
  EXPECT_EQ(context.grants.check("update", "setPosition"), ShellOpAccess::Refused);
  EXPECT_EQ(context.grants.check("main", "setPosition"), ShellOpAccess::Granted);
}

}  // namespace
}  // namespace qm

// Which relative document paths are safe to read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project_documents/project_path.h"

namespace qm::project_documents {
namespace {

// Checks the rule that decides from the text of a relative path alone whether a document may be
// read; no file is touched. One table holds paths that leave the folder or start at a root, one
// holds odd but harmless names, and one holds device names and embedded NULs. Both separators
// count on every system, so the tables are the same everywhere.
TEST(ProjectPath, RefusesRootsDrivesParentsAndALeadingDot) {
  for (const std::string path :
       {"", ".", "./a.txt", ".\\a.txt", "../x", "a/../b.txt", "a\\..", "..", "a/b/..\\c", "C:x",
        "c:\\x", "z:", "/x", "\\x", "\\\\server\\share\\x", "\\\\?\\C:\\x", "\\\\.\\PIPE\\p",
        "//server/share"}) {
    EXPECT_FALSE(is_safe_project_path(path)) << path;
  }
}

// Guards against a rule that is too strict. "COM10", "LPT0" and "CONSOLE.txt" come close to device
// names without being one, and a dot component is accepted after the first name though not in
// front of it.
TEST(ProjectPath, AcceptsPlainNamesWhateverDotsSpacesOrColonsTheyHold) {
  for (const std::string path : {"notes.txt",
                                 "a/./b.txt",
                                 "a//b.txt",
                                 "a/b/",
                                 "...",
                                 "a..b",
                                 ".notes",
                                 "a/.hidden/x",
                                 "1:x",
                                 "notes.txt:part",
                                 "with space/file name.md",
                                 "ärger/ünïcødé.txt",
                                 "a/.",
                                 "CONSOLE.txt",
                                 "COM10",
                                 "LPT0",
                                 "COM",
                                 "xNUL",
                                 "nul-ish.txt",
                                 "CON_x"}) {
    EXPECT_TRUE(is_safe_project_path(path)) << path;
  }
}

TEST(ProjectPath, RefusesDeviceNamesAndNulInAnyComponent) {
  // A device name counts in any case and in any component, and what follows it does not help: a
  // dot, a colon or spaces end the name, so "NUL .txt" is still NUL. The last entry is COM with a
  // superscript one in UTF-8.
  std::vector<std::string> paths = {
      "CON",          "con",           "Con.txt",      "a/NUL",          "a\\nul.md", "PRN.tar.gz",
      "aux",          "AUX.",          "COM1",         "com9.log",       "LPT1",      "lpt9",
      "a/b/Lpt5.txt", "CON/a.txt",     "NUL .txt",     "con  ",          "COM1:",     "con:stream",
      "CONIN$",       "a/conout$.txt", "CONOUT$ .log", "COM\xC2\xB9.txt"};
  // The explicit lengths keep the NULs, at which a plain literal would end: "a\0b.txt" would
  // become the acceptable "a".
  paths.push_back(std::string("a\0b.txt", 7));
  paths.push_back(std::string("a/\0", 3));
  paths.push_back(std::string("x/y\0/z", 6));
  for (const auto& path : paths) {
    EXPECT_FALSE(is_safe_project_path(path)) << path;
  }
}

}  // namespace
}  // namespace qm::project_documents

#include "platform/win32/process/command_line.h"

namespace qm::win32 {
namespace {

void append_quoted(std::wstring& line, const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only before a quote, which itself is escaped.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');  // before the closing quote
  line += L'"';
}

}  // namespace

std::wstring build_command_line(const std::wstring& program,
                                const std::vector<std::wstring>& words) {
  // The program's own name is read up to the next quote, with no escapes; a path holds none.
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& word : words) {
    line += L' ';
    append_quoted(line, word);
  }
  return line;
}

}  // namespace qm::win32

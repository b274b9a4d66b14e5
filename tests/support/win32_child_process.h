// A child process for the Windows backend tests: its standard streams as pipes, read on threads
// of their own, its environment chosen by the test, and killed when the test is done with it.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qm::test {

// The folder of the running test program.
inline std::filesystem::path own_folder() {
  // The returned length leaves out the terminator, so it bounds the string exactly. A failed call
  // returns 0, which gives an empty path.
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
  return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

struct Win32ChildOptions {
  std::map<std::wstring, std::wstring> environment;  // added to (or replacing) this process's
  bool keep_stdin_open = false;
};

// A start that fails throws nothing here: started() is then false, pid() is 0 and wait_exit()
// gives nullopt at once.
class Win32ChildProcess {
 public:
  Win32ChildProcess(const std::filesystem::path& program, const std::vector<std::wstring>& args,
                    const Win32ChildOptions& options = Win32ChildOptions()) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read = nullptr, out_write = nullptr, err_write = nullptr;
    CreatePipe(&in_read, &stdin_, &inheritable, 0);
    CreatePipe(&stdout_, &out_write, &inheritable, 0);
    CreatePipe(&stderr_, &err_write, &inheritable, 0);
    // The pipes were created inheritable at both ends, so this process's ends are taken out again.
    // If the child inherited the write end of its own input, close_stdin() would never show it an
    // end of file.
    for (HANDLE ours : {stdin_, stdout_, stderr_})
      SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);

    std::wstring command_line = quoted(program.wstring());
    for (const auto& arg : args) command_line += L" " + quoted(arg);
    const std::wstring environment = environment_block(options.environment);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, hence the mutable data(). The TRUE lets the
    // child inherit its three pipe ends, and the Unicode flag is needed because the environment
    // block is made of wide characters.
    started_ = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                              CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                              const_cast<wchar_t*>(environment.c_str()), nullptr, &startup,
                              &info) != FALSE;
    // The child has its own copies by now. While a write end stayed open here, the readers'
    // ReadFile would never fail and joining them would hang. After a failed start this closes the
    // last write ends, so both readers finish immediately.
    CloseHandle(in_read);
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (started_) {
      process_ = info.hProcess;
      CloseHandle(info.hThread);
      pid_ = info.dwProcessId;
    }
    readers_.emplace_back([this] { read_all(stdout_, out_); });
    readers_.emplace_back([this] { read_all(stderr_, err_); });
    if (!options.keep_stdin_open) close_stdin();
  }

  ~Win32ChildProcess() {
    // The order matters: ending the child closes its write ends, which lets the readers finish,
    // and only after they are joined may the handles they read from be closed.
    kill();
    close_stdin();
    finish_reading();
    for (HANDLE handle : {stdout_, stderr_, process_}) {
      if (handle != nullptr) CloseHandle(handle);
    }
  }
  Win32ChildProcess(const Win32ChildProcess&) = delete;
  Win32ChildProcess& operator=(const Win32ChildProcess&) = delete;

  bool started() const { return started_; }
  DWORD pid() const { return pid_; }

  void write_stdin(const std::string& text) {
    DWORD written = 0;
    if (stdin_ != nullptr)
      WriteFile(stdin_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  void close_stdin() {
    // The member is cleared before the handle is closed, so a second call, such as the
    // destructor's, does nothing.
    if (stdin_ != nullptr) CloseHandle(std::exchange(stdin_, nullptr));
  }

  // Waits (at most `millis`) until the standard output satisfies `ready`.
  bool wait_for_output(const std::function<bool(const std::string&)>& ready, DWORD millis) {
    // The condition is tested before the first wait and again after each wake-up or at the
    // timeout. `ready` runs with mutex_ held, so it must not call out_so_far(), out() or err(),
    // which lock the same mutex.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(millis), [&] { return ready(out_); });
  }
  // The text has to be followed by a line end, so a line that is still half written does not
  // count. It may be the tail of a longer line: "ready" also matches "already\n".
  bool wait_for_line(const std::string& text, DWORD millis) {
    return wait_for_output(
        [&](const std::string& out) {
          return out.find(text + "\n") != std::string::npos ||
                 out.find(text + "\r\n") != std::string::npos;
        },
        millis);
  }

  // The exit code, or nullopt when the process is still running after `millis`.
  std::optional<DWORD> wait_exit(DWORD millis) {
    if (process_ == nullptr || WaitForSingleObject(process_, millis) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

  void kill() {
    // A wait of 0 ms only asks whether the process still runs, so the exit code of one that ended
    // by itself is kept. TerminateProcess returns before the process is gone, hence the second
    // wait.
    if (process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 10'000);
    }
  }

  // What the process has written to its standard output so far.
  std::string out_so_far() {
    std::lock_guard lock(mutex_);
    return out_;
  }

  // The whole output once both streams have ended (call after the process has ended).
  std::string out() {
    // The join has to come before the lock, because the readers need mutex_ to append their last
    // bytes.
    finish_reading();
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::string err() {
    finish_reading();
    std::lock_guard lock(mutex_);
    return err_;
  }

 private:
  static std::wstring quoted(const std::wstring& arg) {
    // An empty argument is quoted as well, otherwise it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    return L"\"" + arg + L"\"";
  }

  // Windows ignores case in variable names, so entries are keyed by the upper-case name: an
  // override "path" replaces an inherited "Path" and is written as "path". The map's order also
  // gives the sorted block that Windows expects.
  static std::wstring environment_block(const std::map<std::wstring, std::wstring>& overrides) {
    std::map<std::wstring, std::wstring> variables;
    const auto upper = [](std::wstring name) {
      for (auto& c : name) c = static_cast<wchar_t>(towupper(c));
      return name;
    };
    std::map<std::wstring, std::wstring> names;  // upper -> as spelt
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      const std::wstring text(entry);
      // Windows keeps entries such as "=C:=C:\dir", whose name starts with an equals sign.
      // Searching from position 1 yields the name "=C:" and not an empty one.
      const auto equals = text.find(L'=', 1);
      if (equals == std::wstring::npos) continue;
      const std::wstring name = text.substr(0, equals);
      names[upper(name)] = name;
      variables[upper(name)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : overrides) {
      names[upper(name)] = name;
      variables[upper(name)] = value;
    }
    std::wstring block;
    for (const auto& [key, value] : variables) block += names[key] + L"=" + value + L'\0';
    block += L'\0';
    return block;
  }

  void read_all(HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD read = 0;
    // ReadFile fails once the last write end is closed, which ends the thread. The lock is taken
    // only after a read returns, so a silent child does not block the waiting methods.
    while (ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
      std::lock_guard lock(mutex_);
      into.append(buffer, read);
      changed_.notify_all();
    }
  }

  void finish_reading() {
    for (auto& reader : readers_) {
      // out(), err() and the destructor all come through here; joining a thread twice would throw,
      // so finished ones are skipped.
      if (reader.joinable()) reader.join();
    }
  }

  HANDLE stdin_ = nullptr;
  HANDLE stdout_ = nullptr;
  HANDLE stderr_ = nullptr;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;
  std::string err_;
  std::vector<std::thread> readers_;
};

}  // namespace qm::test

// Child processes through CreateProcessW. Only the child's own ends of its pipes (and the null
// device) are inherited, named in PROC_THREAD_ATTRIBUTE_HANDLE_LIST, so that no other child holds
// a copy of them; children that end with the program are placed, before their first instruction,
// in one job object that kills its processes when its last handle closes (when this program ends).
// The child's input is a named pipe whose writing end takes overlapped writes, so that a write to a
// child that stops reading is given up when its time is over.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "common/utf8.h"
#include "platform/backend/system_error.h"
#include "platform/process.h"
#include "platform/win32/process/command_line.h"
#include "platform/win32/system/unique_handle.h"

namespace qm {
namespace {

// wchar_t is 16 bits wide on Windows, so the UTF-16 units are copied one for one, surrogate pairs
// included.
std::wstring wide(std::string_view text) {
  const std::u16string units = utf8::to_utf16(text);
  return std::wstring(units.begin(), units.end());
}

using Handle = win32::KernelHandle;

// This side's reading end of a child's output or error pipe. In both reads a count of 0 for a
// non-empty span means the end of the stream; read_within answers an empty optional when its time
// ran out first.
class PipeSource final : public ByteSource {
 public:
  explicit PipeSource(Handle handle) : handle_(std::move(handle)) {}
  Result<std::size_t> read(std::span<char> into) override {
    // ReadFile takes a 32-bit count. Without the cap a span of exactly 4 GiB would be cast to 0.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(handle_.get(), into.data(), wanted, &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) return std::size_t{0};  // the writer has gone
        return fail(describe_system_error(error));
      }
      // An empty span has to return here, since its reads give 0 bytes each time and the loop
      // would not end.
      if (got > 0 || wanted == 0) return static_cast<std::size_t>(got);
      // A zero-byte write on the other side; the stream goes on.
    }
  }
  // An anonymous pipe cannot be waited on: it is looked at every few milliseconds, and only the
  // bytes that are there are read, which never blocks.
  Result<std::optional<std::size_t>> read_within(std::span<char> into,
                                                 std::chrono::milliseconds limit) override {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(handle_.get(), nullptr, 0, nullptr, &available, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) return std::optional<std::size_t>(0);
        return fail(describe_system_error(error));
      }
      if (available > 0) {
        // Asking for no more than the peek reported keeps this read from waiting for further
        // bytes.
        auto got = read(into.first(std::min<std::size_t>(into.size(), available)));
        if (!got) return got.error();
        return std::optional<std::size_t>(*got);
      }
      const ULONGLONG now = GetTickCount64();
      // The time is checked after the peek, so a limit of 0 still takes one look at the pipe.
      if (now >= deadline) return std::optional<std::size_t>();
      // Sleeps 10 ms at most and never past the deadline: with 4 ms left it sleeps 4.
      Sleep(static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10)));
    }
  }

 private:
  Handle handle_;
};

// A started process with this side's ends of its pipes. Destroying the object closes the handles
// but neither stops the process nor waits for it.
class Win32Child final : public Child {
 public:
  Win32Child(Handle process, Handle thread, Handle input, Handle output, Handle error,
             std::optional<std::chrono::milliseconds> write_limit)
      : process_(std::move(process)),
        thread_(std::move(thread)),
        input_(std::move(input)),
        output_(std::move(output)),
        error_(std::move(error)),
        write_limit_(write_limit) {}

  Result<bool> has_ended() override {
    // A process handle is signalled once the process has ended; a wait of 0 ms only asks for that
    // state.
    switch (WaitForSingleObject(process_.get(), 0)) {
      case WAIT_OBJECT_0:
        return true;
      case WAIT_TIMEOUT:
        return false;
      default:
        return fail(describe_system_error(GetLastError()));
    }
  }

  Status terminate() override {
    if (TerminateProcess(process_.get(), 1)) return {};
    // Saved before the wait below, which may overwrite the last error.
    const DWORD error = GetLastError();
    // Windows refuses to terminate a process that has already ended.
    if (error == ERROR_ACCESS_DENIED && WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) {
      return {};
    }
    return fail(describe_system_error(error));
  }

  Status wait() override {
    if (WaitForSingleObject(process_.get(), INFINITE) == WAIT_OBJECT_0) return {};
    return fail(describe_system_error(GetLastError()));
  }

  Result<int> exit_code() override {
    const auto ended = has_ended();
    if (!ended) return ended.error();
    // GetExitCodeProcess answers 259 (STILL_ACTIVE) for a running process, which a program could
    // also return itself, so the wait state decides whether the code is final.
    if (!*ended) return fail("The program is still running.");
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) {
      return fail(describe_system_error(GetLastError()));
    }
    // Codes above 0x7FFFFFFF turn negative: 0xC0000005 becomes -1073741819.
    return static_cast<int>(code);
  }

  bool has_input() const override { return static_cast<bool>(input_); }

  // Sends the line and a newline, in as many writes as it takes. The write limit covers the whole
  // line, not each write. After a time-out the input is closed, and later calls fail with
  // ERROR_INVALID_HANDLE.
  Status write_line(std::string_view line) override {
    if (!input_) return fail(describe_system_error(ERROR_INVALID_HANDLE));
    std::string bytes(line);
    bytes.push_back('\n');
    // A manual-reset event, as overlapped calls expect; each WriteFile resets it when it starts,
    // so one event serves all the rounds.
    Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done) return fail(describe_system_error(GetLastError()));
    const ULONGLONG deadline =
        write_limit_ ? GetTickCount64() + static_cast<ULONGLONG>(write_limit_->count()) : 0;
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = done.get();
      DWORD wrote = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
      // The write may finish at once or stay pending. Both ways lead to GetOverlappedResult below,
      // which gives the byte count, so none is asked for here.
      if (!WriteFile(input_.get(), at, chunk, nullptr, &overlapped)) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) return fail(describe_system_error(error));
        const ULONGLONG now = GetTickCount64();
        // With the deadline at 5000 and the clock at 4200 this waits 800 ms; past the deadline it
        // only checks once. The cap keeps a long limit from reaching the value of INFINITE.
        const DWORD wait =
            !write_limit_     ? INFINITE
            : now >= deadline ? 0
                              : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 0x7FFFFFFF));
        if (WaitForSingleObject(done.get(), wait) != WAIT_OBJECT_0) {
          // Given up: the write is cancelled, and this side of the pipe closed, since the child
          // may already hold a part of the line.
          CancelIoEx(input_.get(), &overlapped);
          // Waits until the cancelled write is really over: until then the system may still use
          // overlapped and bytes, which both end with this call.
          GetOverlappedResult(input_.get(), &overlapped, &wrote, TRUE);
          input_.reset();
          return fail(describe_system_error(ERROR_TIMEOUT));
        }
      }
      // The write has completed by now, so there is no need to wait; this fetches its count or its
      // error.
      if (!GetOverlappedResult(input_.get(), &overlapped, &wrote, FALSE)) {
        return fail(describe_system_error(GetLastError()));
      }
      at += wrote;
      left -= wrote;
    }
    return {};
  }

  // With the writing end gone, the child's reads come to the end of its input.
  void close_input() override { input_.reset(); }

  std::unique_ptr<ByteSource> take_output() override { return take(output_); }
  std::unique_ptr<ByteSource> take_error() override { return take(error_); }

 private:
  // Hands the pipe over to a new PipeSource, which owns it from then on. A stream planned as the
  // null device has no handle on this side, so callers must expect nullptr.
  static std::unique_ptr<ByteSource> take(Handle& handle) {
    if (!handle) return nullptr;
    return std::make_unique<PipeSource>(std::move(handle));
  }

  Handle process_;
  Handle thread_;
  Handle input_;
  Handle output_;
  Handle error_;
  std::optional<std::chrono::milliseconds> write_limit_;
};

// The job of the children that end with the program. It is never closed: the system closes it
// when this program ends, however it ends, and then ends every process in it.
struct ProgramJob {
  // Null when the job could not be made or set up; error then holds the reason.
  HANDLE handle = nullptr;
  DWORD error = ERROR_SUCCESS;
};

const ProgramJob& program_job() {
  // Made once, on first use, even when several threads launch together. A failure is kept as well,
  // so later launches that need the job get the same error.
  static const ProgramJob job = [] {
    ProgramJob made;
    Handle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) {
      made.error = GetLastError();
      return made;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof(limits))) {
      made.error = GetLastError();
      return made;
    }
    // Without release() the local owner would close the job's last handle on return.
    made.handle = job.release();
    return made;
  }();
  return job;
}

// A pipe for the child's input whose writing end (this side's) takes overlapped writes, so that a
// write can be given up: a named pipe of one instance with a name of this launch's own, opened by
// the child's end at once. The child's end is inheritable and reads synchronously.
Status make_input_pipe(Handle& writing, Handle& reading) {
  // Atomic, so that launches on different threads get different numbers.
  static std::atomic<unsigned long> serial{0};
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  DWORD error = ERROR_PIPE_BUSY;
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Process id, counter and clock make up the name: process 4120, its first pipe and 98765 ms
    // since the system started end in 4120-1-98765.
    const std::wstring name = L"\\\\.\\pipe\\quillomead-input-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial) + L"-" + std::to_wstring(GetTickCount64());
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail when the name already exists, instead of
    // joining that pipe; the loop then tries a new name, up to eight times in all.
    Handle server(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
        65536, 0, nullptr));
    if (!server) {
      error = GetLastError();
      if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) continue;  // name taken
      return fail(describe_system_error(error));
    }
    // A client can connect as soon as the pipe exists, so ConnectNamedPipe is not needed.
    Handle client(CreateFileW(name.c_str(), GENERIC_READ, 0, &inherit, OPEN_EXISTING, 0, nullptr));
    if (!client) return fail(describe_system_error(GetLastError()));
    writing = std::move(server);
    reading = std::move(client);
    return {};
  }
  return fail(describe_system_error(error));
}

// The handles of one launch: this side's ends, the child's ends, and the null device.
class LaunchHandles {
 public:
  // Prepares one standard stream: ours receives this side's end, theirs the raw handle for
  // STARTUPINFO. In Null mode ours stays untouched. This object keeps ownership of theirs, so it
  // must live until CreateProcessW has returned.
  Status plan(StreamMode mode, bool child_reads, Handle& ours, HANDLE& theirs) {
    if (mode == StreamMode::Null) {
      // Opened once for reading and writing, then shared, so it stands in the inherited list a
      // single time even when all three streams use it.
      if (!null_device_) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        null_device_ = Handle(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                          OPEN_EXISTING, 0, nullptr));
        if (!null_device_) return fail(describe_system_error(GetLastError()));
        inherited_.push_back(null_device_.get());
      }
      theirs = null_device_.get();
      return {};
    }
    Handle reading;
    Handle writing;
    if (child_reads) {
      if (auto made = make_input_pipe(writing, reading); !made) return made;
    } else {
      SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      HANDLE read_end = nullptr;
      HANDLE write_end = nullptr;
      if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        return fail(describe_system_error(GetLastError()));
      }
      reading = Handle(read_end);
      writing = Handle(write_end);
    }
    ours = std::move(child_reads ? writing : reading);
    Handle& child_end = child_reads ? reading : writing;
    // CreatePipe made both ends inheritable. This side's end must stay out of children, since a
    // copy there would keep the pipe open after it is closed here.
    if (!SetHandleInformation(ours.get(), HANDLE_FLAG_INHERIT, 0)) {
      return fail(describe_system_error(GetLastError()));
    }
    theirs = child_end.get();
    inherited_.push_back(child_end.get());
    // Moving the owner does not change the raw value noted above. These copies must be closed
    // after the launch, or reading the child's output would never reach its end.
    child_ends_.push_back(std::move(child_end));
    return {};
  }

  std::vector<HANDLE>& inherited() { return inherited_; }

 private:
  Handle null_device_;
  std::vector<Handle> child_ends_;  // closed on this side once the child has them
  // Raw values owned by the two members above. Never empty after a successful plan.
  std::vector<HANDLE> inherited_;
};

// Owns the attribute list that limits inheritance to the given handles. The list keeps a pointer
// to the handles' storage, so that vector must outlive it and must not grow after init.
class AttributeList {
 public:
  Status init(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    // This first call is expected to fail; it only reports the size needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      // Keeps the destructor from deleting a list that was never initialized.
      list_ = nullptr;
      return fail(describe_system_error(GetLastError()));
    }
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return fail(describe_system_error(GetLastError()));
    }
    return {};
  }
  ~AttributeList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

class Win32Launcher final : public ProcessLauncher {
 public:
  // Plans the three streams, then builds the attribute list, then starts the process. On an early
  // return the local owners close whatever was opened.
  Result<std::unique_ptr<Child>> launch(const LaunchOptions& options) override {
    // Declared before the attribute list, so it is destroyed after it and the handles stay valid
    // for the list's whole life.
    LaunchHandles handles;
    Handle input;
    Handle output;
    Handle error;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    if (auto planned = handles.plan(options.input, true, input, startup.StartupInfo.hStdInput);
        !planned) {
      return planned.error();
    }
    if (auto planned = handles.plan(options.output, false, output, startup.StartupInfo.hStdOutput);
        !planned) {
      return planned.error();
    }
    if (auto planned = handles.plan(options.error, false, error, startup.StartupInfo.hStdError);
        !planned) {
      return planned.error();
    }

    AttributeList attributes;
    // Comes after all three plans, because the list takes the vector's address and size as they
    // are now.
    if (auto made = attributes.init(handles.inherited()); !made) return made.error();
    startup.lpAttributeList = attributes.get();

    const ProgramJob* job = nullptr;
    if (options.end_with_program) {
      job = &program_job();
      // Fails before any process exists, rather than starting a child that might outlive the
      // program.
      if (job->handle == nullptr) return fail(describe_system_error(job->error));
    }

    const std::wstring program = options.program.wstring();
    std::vector<std::wstring> words;
    for (const auto& argument : options.arguments) words.push_back(wide(argument));
    // Not const: CreateProcessW may write into the command line buffer.
    std::wstring command_line = win32::build_command_line(program, words);

    DWORD flags = CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
    // Suspended until it is in the job; otherwise it could start processes of its own outside the
    // job first.
    if (job != nullptr) flags |= CREATE_SUSPENDED;
    if (options.new_process_group) flags |= CREATE_NEW_PROCESS_GROUP;
    // A named variable, so that its c_str() is still valid during the call. Without a folder the
    // child gets null and starts in this program's current folder.
    const std::wstring working_folder =
        options.working_folder ? options.working_folder->wstring() : std::wstring();
    PROCESS_INFORMATION started{};
    // Inheritance must be TRUE for the handle list to work; the list then narrows it to the
    // child's own ends.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        nullptr, options.working_folder ? working_folder.c_str() : nullptr,
                        &startup.StartupInfo, &started)) {
      return fail(describe_system_error(GetLastError()));
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    if (job != nullptr) {
      if (!AssignProcessToJobObject(job->handle, process.get())) {
        const DWORD assign_error = GetLastError();
        // The child is still suspended and has run nothing; it is ended and waited for, so that a
        // failed launch leaves no process behind.
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        return fail(describe_system_error(assign_error));
      }
      ResumeThread(thread.get());
    }
    return std::unique_ptr<Child>(
        std::make_unique<Win32Child>(std::move(process), std::move(thread), std::move(input),
                                     std::move(output), std::move(error), options.write_limit));
  }
};

}  // namespace

ProcessLauncher& system_process_launcher() {
  static Win32Launcher launcher;
  return launcher;
}

Result<std::filesystem::path> executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return fail(describe_system_error(GetLastError()));
    // When the buffer is too small the path is cut and the length equals the buffer size, with no
    // hint of the size needed, so the buffer doubles: 260, 520, 1040.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

std::optional<std::filesystem::path> system_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const UINT length = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    // Unlike GetModuleFileNameW, this call answers the size needed, terminating NUL included, so
    // the next round normally fits.
    path.resize(length);
  }
}

}  // namespace qm

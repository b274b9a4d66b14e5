/*
 * Carries Talk down and up between processes as bytes in two FIFOs. The sending program writes one
 * byte with set_talk_signal(); the listener must open() both FIFOs before wait() can block in poll
 * on them and on a wake pipe. interrupt() writes to that pipe to end the wait.
 */
#include "platform/linux/talk/talk_signals_fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/system/named_object_paths.h"

namespace qm {
namespace {

std::string errno_text() {
  return std::strerror(errno);
}

// Creates the FIFO unless it is there, and opens it for reading and writing, so that the reader
// never sees end-of-file and the open never blocks.
Result<int> open_fifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return fail(path + ": " + errno_text());
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fail(path + ": " + errno_text());
  struct stat info {};
  // mkfifo lets an existing name through as EEXIST, so the opened descriptor itself is checked: a
  // regular file or another user's FIFO is refused.
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || info.st_uid != ::getuid()) {
    ::close(fd);
    return fail(path + " is not this user's talk event.");
  }
  return fd;
}

// Takes every byte waiting in the FIFO; false when another listener took them first.
bool drain(int fd) {
  // Reads until the non-blocking descriptor has nothing left: 300 waiting bytes arrive as 256 and
  // 44 and still count as one set.
  char bytes[256];
  bool took = false;
  while (::read(fd, bytes, sizeof bytes) > 0) took = true;
  return took;
}

}  // namespace

std::optional<std::string> talk_signal_fifo_path(TalkSignal signal) {
  return named_object_path(signal == TalkSignal::Down ? kTalkDownEventName : kTalkUpEventName,
                           ".fifo");
}

FifoTalkSignals::FifoTalkSignals() {
  // With -1 here wait() returns at once instead of blocking with no way to interrupt it.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

FifoTalkSignals::~FifoTalkSignals() {
  for (const int fd : {down_, up_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

Status FifoTalkSignals::open() {
  const auto down_path = talk_signal_fifo_path(TalkSignal::Down);
  const auto up_path = talk_signal_fifo_path(TalkSignal::Up);
  if (!down_path || !up_path) return fail("The folder of named objects cannot be used.");
  auto down = open_fifo(*down_path);
  if (!down) return down.error();
  down_ = *down;
  auto up = open_fifo(*up_path);
  if (!up) return up.error();
  up_ = *up;
  return {};
}

std::optional<TalkSignal> FifoTalkSignals::wait() {
  if (down_ < 0 || up_ < 0 || wake_[0] < 0) return std::nullopt;
  for (;;) {
    pollfd fds[3] = {{down_, POLLIN, 0}, {up_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int ready = ::poll(fds, 3, -1);
    if (ready < 0 && errno == EINTR) continue;
    // The wake pipe is tested first, so an interrupt wins over a waiting talk event. Its byte is
    // not read, so later waits return nullopt too.
    if (ready < 0 || fds[2].revents != 0) return std::nullopt;
    // Two listeners can both be woken by one set; only the one that takes the bytes answers.
    if ((fds[0].revents & POLLIN) && drain(down_)) return TalkSignal::Down;
    // When both are set, Down is returned first and the Up bytes stay for the next call.
    if ((fds[1].revents & POLLIN) && drain(up_)) return TalkSignal::Up;
    if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLNVAL)) return std::nullopt;
  }
}

void FifoTalkSignals::interrupt() {
  // A failed write to a full pipe can be ignored, because a full pipe already wakes the poll.
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
}

Status set_talk_signal(TalkSignal signal) {
  const auto path = talk_signal_fifo_path(signal);
  if (!path) return fail("The folder of named objects cannot be used.");
  const int fd = ::open(path->c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // ENXIO means the FIFO exists but nobody has it open for reading; ENOENT means it was never
    // made or is gone.
    if (errno == ENXIO || errno == ENOENT) return fail("Quillomead is not running.");
    return fail(*path + ": " + errno_text());
  }
  struct stat info {};
  Status result;
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
    result = fail(*path + " is not a talk event.");
  } else if (::write(fd, "1", 1) != 1) {
    result = fail(*path + ": " + errno_text());
  }
  ::close(fd);
  return result;
}

}  // namespace qm

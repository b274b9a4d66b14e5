/*
 * Relays one X connection between a client and the real server over abstract Unix sockets,
 * delaying only the bytes that come from the server. open() claims a free display name and hands
 * the listening socket to the object, whose thread accepts one client, connects to the server and
 * passes bytes on until a side closes or the destructor sets stop_. Server bytes wait in a queue
 * with the time they are due; the delay is the same for each piece, so checking the front is
 * enough.
 */
#include "slow_x_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

namespace qm::test {
namespace {

using Clock = std::chrono::steady_clock;

// An address in the abstract namespace, where Xlib looks first for a local display.
std::optional<sockaddr_un> abstract_address(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The extra byte is the leading zero that marks an abstract name; it stays zero from the
  // initialization above.
  if (name.size() + 1 > sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // In an abstract name every byte within the length counts, so trailing zeros must be left out.
  // "/tmp/.X11-unix/X4000" has 20 characters and gives 2 + 1 + 20 = 23.
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

std::string socket_name(int display) {
  return "/tmp/.X11-unix/X" + std::to_string(display);
}

// The display number in a name like ":3" or ":3.0"; nullopt for a remote display.
std::optional<int> display_number(const char* name) {
  if (name == nullptr || name[0] != ':') return std::nullopt;
  char* end = nullptr;
  const long number = std::strtol(name + 1, &end, 10);
  // No digits after the colon. In ":3.0" the parse stops at the dot and gives 3.
  if (end == name + 1) return std::nullopt;
  return static_cast<int>(number);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    // A write may take only part of the data, so the loop goes on with the rest.
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::unique_ptr<SlowXLink> SlowXLink::open(std::chrono::milliseconds delay) {
  const auto number = display_number(std::getenv("DISPLAY"));
  if (!number) return nullptr;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return nullptr;
  // A display number no one listens under.
  for (int candidate = 4000 + ::getpid() % 1000; candidate < 6000; ++candidate) {
    socklen_t length = 0;
    const auto address = abstract_address(socket_name(candidate), length);
    if (address && ::bind(listener, reinterpret_cast<const sockaddr*>(&*address), length) == 0 &&
        ::listen(listener, 1) == 0) {
      return std::unique_ptr<SlowXLink>(
          new SlowXLink(listener, ":" + std::to_string(candidate), socket_name(*number), delay));
    }
  }
  ::close(listener);
  return nullptr;
}

// The thread starts in the last initializer, and thread_ is also declared last, so run() finds the
// other members ready.
SlowXLink::SlowXLink(int listener, std::string display, std::string server,
                     std::chrono::milliseconds delay)
    : listener_(listener),
      display_(std::move(display)),
      server_(std::move(server)),
      delay_(delay),
      thread_([this] { run(); }) {}

SlowXLink::~SlowXLink() {
  // The waits in run() time out after 5 ms or 1 ms, so the flag is noticed even without traffic.
  // The listener is closed only after the join because the thread polls it.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void SlowXLink::run() {
  int client = -1;
  while (!stop_ && client < 0) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 5) > 0) client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (client < 0) return;
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = 0;
  const auto address = abstract_address(server_, length);
  if (server < 0 || !address ||
      ::connect(server, reinterpret_cast<const sockaddr*>(&*address), length) != 0) {
    ::close(client);
    if (server >= 0) ::close(server);
    return;
  }
  struct Held {
    Clock::time_point due;
    std::vector<char> bytes;
  };
  std::deque<Held> held;
  std::vector<char> buffer(1 << 16);
  bool open = true;
  while (!stop_ && open) {
    while (!held.empty() && held.front().due <= Clock::now()) {
      open = write_all(client, held.front().bytes.data(), held.front().bytes.size());
      held.pop_front();
    }
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    // The short timeout leads back to the queue, so a held piece goes out about 1 ms after it is
    // due at the latest when both ends are quiet.
    if (::poll(ends, 2, 1) <= 0) continue;
    if ((ends[0].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t got = ::read(client, buffer.data(), buffer.size());
      // A read of 0 bytes means the client has closed; nothing is written then and the loop ends.
      open = open && got > 0 && write_all(server, buffer.data(), static_cast<std::size_t>(got));
    }
    if ((ends[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t got = ::read(server, buffer.data(), buffer.size());
      if (got <= 0) {
        open = false;
      } else {
        // With a delay of 50 ms, pieces read at 10 ms and 12 ms are due at 60 ms and 62 ms.
        held.push_back({Clock::now() + delay_, {buffer.begin(), buffer.begin() + got}});
      }
    }
  }
  ::close(client);
  ::close(server);
}

}  // namespace qm::test

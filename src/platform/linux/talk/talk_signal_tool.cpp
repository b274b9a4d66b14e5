// quillomead-talk down|up: presses or releases Talk in the running Quillomead of this user.
#include <cstring>
#include <iostream>

#include "platform/linux/talk/talk_signals_fifo.h"

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "down") != 0 && std::strcmp(argv[1], "up") != 0)) {
    std::cerr << "Usage: quillomead-talk down|up\n";
    return 2;
  }
  const auto signal = std::strcmp(argv[1], "down") == 0 ? qm::TalkSignal::Down : qm::TalkSignal::Up;
  if (const auto status = qm::set_talk_signal(signal); !status) {
    std::cerr << status.error().message << '\n';
    return 1;
  }
  return 0;
}

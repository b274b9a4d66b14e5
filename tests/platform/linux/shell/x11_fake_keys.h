// Presses and lets go of keys on the test display as a real keyboard would (XTest), from a
// connection of its own.
#pragma once

#include <initializer_list>

namespace qm::test {

class FakeKeys {
 public:
  FakeKeys();
  ~FakeKeys();
  FakeKeys(const FakeKeys&) = delete;
  FakeKeys& operator=(const FakeKeys&) = delete;

  bool ok() const { return display_ != nullptr; }
  // Key symbols (X11 KeySym values); each call is sent at once.
  void down(unsigned long keysym);
  void up(unsigned long keysym);
  // Presses the keys in order, then lets them go in reverse order.
  void tap(std::initializer_list<unsigned long> keysyms);
  // The server's auto-repeat of held keys, turned on (the test display starts with it off):
  // first after delay_ms, then every interval_ms. The keyboard's own setting and rate come back
  // when this object goes.
  void set_repeat_rate(unsigned delay_ms, unsigned interval_ms);
  // Another program's passive grab of the combination on the root window; true when granted.
  bool grab_elsewhere(unsigned long keysym, unsigned modifiers);
  void ungrab_elsewhere(unsigned long keysym, unsigned modifiers);

 private:
  void send(unsigned long keysym, bool press);
  void* display_ = nullptr;  // ::Display*
  bool rate_changed_ = false;
  unsigned saved_delay_ = 0;
  unsigned saved_interval_ = 0;
  int saved_repeat_mode_ = 0;  // AutoRepeatModeOn or AutoRepeatModeOff
};

}  // namespace qm::test

#pragma once
// The console: the screen model with the devices around it. Every module
// works through one Console: it writes to screen(), reads keys through
// wait_key()/poll_key(), sounds tones and pauses for animations. The devices
// are seams: the terminal backend, or the doubles of the test-support library.
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/keys.h"
#include "ui/screen.h"

namespace cw::ui {

// Shows the screen model to the user.
class Display {
 public:
  virtual ~Display() = default;
  // Brings what the user sees up to date with the model.
  virtual void present(const Screen& screen) = 0;
  // A colour display (ISCOLOR); false for monochrome.
  virtual bool is_color() const = 0;
};

// Tones of the PC speaker: frequency in hertz, duration in ticks of 1/18.2 s.
class Sound {
 public:
  virtual ~Sound() = default;
  virtual void tone(int hz, int ticks) = 0;
};

struct Tone {
  int hz, ticks;
  friend bool operator==(const Tone&, const Tone&) = default;
};

// Busy pauses of the box animations, in delay units.
class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual void pause(int units) = 0;
};

// The entry field being edited, as a hot-key procedure sees it: the name of
// its variable and a way to give that variable a new value.
class ActiveField {
 public:
  virtual ~ActiveField() = default;
  virtual std::string var_name() const = 0;
  virtual void assign(const std::string& text) = 0;
};

class Console {
 public:
  Console(Display& display, KeySource& keys, Sound& sound, Pacer& pacer)
      : display_(display), keys_(keys), sound_(sound), pacer_(pacer) {}

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  bool is_color() const { return display_.is_color(); }

  // Shows the model now (before a wait or during an animation).
  void present() { display_.present(screen_); }

  // The next key, waiting for it; keys pushed with push_keys come first.
  // Before it asks the key source, the screen is presented, so the user
  // sees what the key answers. Sets last_key.
  int wait_key();
  // The next key, or 0 when none is pending; sets last_key when one is taken.
  int poll_key();
  int last_key() const { return last_key_; }
  void set_last_key(int k) { last_key_ = k; }
  // Puts keys into the buffer, read before the key source (KEYBOARD).
  void push_keys(const std::vector<int>& keys);
  void clear_pushed() { pushed_.clear(); }
  bool has_pushed() const { return !pushed_.empty(); }

  // Hot keys: a procedure bound to a key, called during field entry.
  void set_hotkey(int key, std::function<void()> proc);
  void clear_hotkey(int key);
  const std::function<void()>* hotkey(int key) const;
  // The field being edited while a hot-key procedure runs, or null.
  ActiveField* active_field() const { return active_field_; }
  void set_active_field(ActiveField* f) { active_field_ = f; }

  void tone(int hz, int ticks) { sound_.tone(hz, ticks); }
  // Shows the current frame and pauses for an animation step.
  void pause(int units);

 private:
  Screen screen_;
  Display& display_;
  KeySource& keys_;
  Sound& sound_;
  Pacer& pacer_;
  std::deque<int> pushed_;
  int last_key_ = 0;
  std::map<int, std::function<void()>> hotkeys_;
  ActiveField* active_field_ = nullptr;
};

}  // namespace cw::ui

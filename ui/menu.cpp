/*
 * A key loop runs a menu drawn straight onto the screen. The prompts are painted in the standard
 * colour, the starting one is highlighted, and each key then moves the highlight, ends the loop or
 * is ignored. Positions count from 0 inside the loop and from 1 in what the caller passes and
 * receives, which leaves 0 free to mean no choice.
 */
#include "ui/menu.h"

#include <algorithm>
#include <cctype>

#include "ui/keys.h"

namespace cw::ui {

namespace {

int upper(int c) { return std::toupper(static_cast<unsigned char>(c)); }

// Leaves out the control codes below 32, the negative function-key codes and Shift-Tab at 271, so
// none of them is matched against a prompt.
bool is_typed_character(int k) { return k >= 32 && k <= 255; }

// The first prompt whose text begins with the typed character, either case.
std::optional<int> prompt_for_character(const std::vector<MenuPrompt>& prompts, int k) {
  for (size_t i = 0; i < prompts.size(); ++i) {
    const std::string& t = prompts[i].text;
    if (!t.empty() && upper(static_cast<unsigned char>(t[0])) == upper(k)) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace

int menu_message_col(int length) {
  const int spare = 79 - length;
  return spare >= 0 ? spare / 2 : 0;
}

int light_bar_menu(Console& console, const std::vector<MenuPrompt>& prompts, std::optional<int>& choice,
                   int* highlighted) {
  Screen& screen = console.screen();
  const int count = static_cast<int>(prompts.size());
  if (count == 0) {
    choice = 0;
    return 0;
  }
  const uint8_t standard = screen.standard_attr();
  const uint8_t enhanced = screen.enhanced_attr();
  // Row 24 as the menu found it: each new message is written over this, so
  // a shorter message never shows the tail of a longer one.
  const SavedRegion message_row = screen.save(kMenuMessageRow, 0, kMenuMessageRow, kCols - 1);

  for (const MenuPrompt& p : prompts) screen.write(p.row, p.col, p.text, standard);

  // An empty choice counts as 1. With four prompts, 9 is held to 4 and becomes index 3; the bounds
  // need at least one prompt, hence the early return above.
  int current = std::clamp(choice.value_or(1), 1, count) - 1;
  auto highlight = [&](int index) {
    const MenuPrompt& p = prompts[static_cast<size_t>(index)];
    screen.write(p.row, p.col, p.text, enhanced);
    screen.restore(message_row);
    if (!p.message.empty())
      screen.write(kMenuMessageRow, menu_message_col(static_cast<int>(p.message.size())), p.message, standard);
  };
  auto move_to = [&](int index) {
    if (index == current) return;
    const MenuPrompt& old = prompts[static_cast<size_t>(current)];
    screen.write(old.row, old.col, old.text, standard);
    current = index;
    highlight(current);
  };
  highlight(current);

  int result = 0;
  for (;;) {
    const int k = console.wait_key();
    if (k == key::kEsc) {
      result = 0;
      break;
    }
    if (k == key::kEnter) {
      result = current + 1;
      break;
    }
    if (k == key::kUp || k == key::kLeft) {
      // Adding count keeps the remainder from going negative: from index 0 of four, 3 % 4 gives
      // the last prompt.
      move_to((current + count - 1) % count);
    } else if (k == key::kDown || k == key::kRight) {
      move_to((current + 1) % count);
    } else if (k == key::kHome) {
      move_to(0);
    } else if (k == key::kEnd) {
      move_to(count - 1);
    } else if (is_typed_character(k)) {
      if (auto index = prompt_for_character(prompts, k)) {
        // The highlight moves before the loop ends so that the screen and highlighted agree with
        // the result.
        move_to(*index);
        result = *index + 1;
        break;
      }
    }
  }
  choice = result;
  if (highlighted) *highlighted = current + 1;
  return result;
}

}  // namespace cw::ui

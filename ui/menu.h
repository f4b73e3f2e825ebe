#pragma once
// The light-bar menu: prompts written at fixed places, one of them
// highlighted, moved with the arrow keys and chosen with Enter or by typing
// its first character.
#include <optional>
#include <string>
#include <vector>

#include "ui/console.h"

namespace cw::ui {

// The row on which the highlighted prompt's message is shown.
constexpr int kMenuMessageRow = 24;

struct MenuPrompt {
  int row = 0;
  int col = 0;
  std::string text;
  std::string message;  // shown centred on the message row; empty shows nothing
};

// Column at which a message of `length` characters starts on the message
// row: (79 - length) / 2 rounded down, never left of column 0.
int menu_message_col(int length);

// Runs the menu and returns the 1-based number of the chosen prompt, or 0 on
// Esc (or when there are no prompts); `choice` receives the same number.
// The highlight starts on the prompt `choice` holds: the first when it holds
// no number or 0 or less, the last when it holds more than there are prompts.
// Prompts are shown in the standard colour, the current one in the enhanced
// colour, its message centred on row 24 in the standard colour. Up and Left
// move to the previous prompt, Down and Right to the next, wrapping round;
// Home and End go to the first and last. Enter chooses the current prompt; a
// typed character chooses at once the first prompt whose first character
// equals it, ignoring case. Other keys are ignored. `highlighted`, when
// given, receives the 1-based number of the prompt that was highlighted
// when the menu ended (also on Esc).
int light_bar_menu(Console& console, const std::vector<MenuPrompt>& prompts, std::optional<int>& choice,
                   int* highlighted = nullptr);

}  // namespace cw::ui

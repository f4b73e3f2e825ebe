#pragma once
// The key legends of the browse screens on row 24, and the two form runners
// that show an entry form over a saved screen and give the screen back.
#include <functional>
#include <map>
#include <string>

#include "ui/color_scheme.h"
#include "ui/screen.h"

namespace cw::ui {

// Legend of the master-data browsers: Add, Edit, Delete, <Esc> to exit.
void listmenu5(Screen& screen, const ColorScheme& colors);
// Legend of the cost code browser: adds Replicate and Block/delete.
void listmenu6(Screen& screen, const ColorScheme& colors);
// Legend of the estimate line browser: adds aPpend and Totals.
void listmenu7(Screen& screen, const ColorScheme& colors);
// The legend of a menu level ("listmenu" followed by the number); false
// when there is no legend of that number.
bool listmenu(int menu_no, Screen& screen, const ColorScheme& colors);

// Entry forms looked up by name, in any case ("idmaint", "trmaint",
// "codemaint", "vendmaint", "estmaint").
class FormRegistry {
 public:
  void add(const std::string& name, std::function<void()> form);
  // Runs the form; false when no form has that name.
  bool run(const std::string& name) const;
  bool has(const std::string& name) const;

 private:
  std::map<std::string, std::function<void()>> forms_;
};

// Saves rows 1-24, shows the Ctrl-W / Esc legend, sets the colour to
// inverse, runs the form named `add_edit` and restores rows 1-24. The colour
// is left as the form set it.
void newstatus(Screen& screen, const ColorScheme& colors, const FormRegistry& forms,
               const std::string& add_edit);
// The same with a bare pattern row and without the inverse colour.
void newstatus2(Screen& screen, const ColorScheme& colors, const FormRegistry& forms,
                const std::string& add_edit);

}  // namespace cw::ui

/*
 * Builds the data engine and the Program over one folder, runs the program and turns the way it
 * ended into an exit status. Exceptions other than ProgramEnd and FatalError pass through to the
 * caller.
 */
#include "app/run.h"

#include "app/open_error_prompt.h"
#include "app/program.h"
#include "app/recovery_hint.h"
#include "base/errors.h"
#include "data/data_location.h"
#include "data/work_areas.h"
#include "maint/picker.h"
#include "schema/layouts.h"
#include "ui/failure.h"

namespace cw::app {

int run_program(ui::Console& console, const Clock& clock, data::FileSystem& fs, const std::string& start_folder,
                reports::PrintDevice& printer, std::string* fatal_report, std::vector<std::string>* fatal_hint) {
  // Each object is used by those declared after it, so this order also keeps it alive until they
  // are destroyed.
  data::DataLocation location(fs, start_folder);
  OpenErrorPrompt prompt(console);
  data::WorkAreas areas(location, clock, &prompt, data::standard_key_expression);
  Program program(console, clock, areas, printer);
  try {
    appmain(program);
    return 0;
  } catch (const ProgramEnd&) {
    (void)areas.close_all();
    return 0;
  } catch (const FatalError& e) {
    (void)areas.close_all();
    ui::report_fatal(console, e);
    if (fatal_report) *fatal_report = e.what();
    if (fatal_hint) *fatal_hint = recovery_hint(e.description, location);
    // Leave the report readable for a moment's key before the terminal goes.
    console.present();
    // Waiting for the key can itself throw. That is swallowed, so the report filled in above and
    // status 1 still reach the caller.
    try {
      console.wait_key();
    } catch (...) {
    }
    return 1;
  }
}

}  // namespace cw::app

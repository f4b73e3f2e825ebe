// Report text files: their names, and what a failing disk leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "data/data_location.h"
#include "tests/data/data_test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_file_system.h"
#include "reports/page_header.h"
#include "reports/print_destination.h"
#include "reports/print_channel.h"
#include "reports/text_file_device.h"
#include "tests/reports/report_fixture.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_console.h"

namespace cw::reports {
namespace {

// Each name is either taken, and its parsed form spelled out, or refused, which shows as an empty
// string. The typed text is the failure message, so a failing row can be found in the table.
TEST(TextFileName, ExtensionDriveAndRefusals) {
  struct Case {
    const char* typed;
    const char* file;  // as the open-error prompt names it; "" when refused
  };
  // Trailing blanks go and .PRN is added when no extension is typed, so "ABC     " gives ABC.PRN
  // while REPORT.T stays as it is. Only the drive letter is raised to a capital: "a:x.lst" gives
  // A:x.lst. The refused extensions .DBF, .NTX and .MEM match in either case, but as whole words,
  // so X.DB passes.
  const Case cases[] = {
      {"ABC     ", "ABC.PRN"}, {"abc", "abc.PRN"},      {"REPORT.T", "REPORT.T"}, {"B:X", "B:X.PRN"},
      {"a:x.lst", "A:x.lst"}, {"        ", ""},        {"C:X", ""},              {"A*B", ""},
      {"..", ""},             {"X.ABCD", ""},            {"A B", ""},
      {"1.DBF", ""},          {"b:1.ntx", ""},           {"OWNER.Mem", ""},        {"X.DB", "X.DB"},
  };
  for (const Case& c : cases) {
    data::FileRef ref;
    const data::Status st = text_file_ref(c.typed, &ref);
    EXPECT_EQ(st.ok() ? data::to_string(ref) : std::string(), c.file) << c.typed;
  }
}

// Declaration order matters here: faulty wraps mem, location is built on faulty, and prompt and
// channel use tc, so each must come after what it refers to. The constructor body runs once all of
// them exist.
struct TextFileTest : ::testing::Test {
  TextFileTest() {
    mem.make_directory("/data");
    mem.set_contents("/data/OLD.PRN", "the report before");
  }
  data::MemoryFileSystem mem;
  data::FaultyFileSystem faulty{mem};
  data::DataLocation location{faulty, "/data"};
  cw::testing::TestConsole tc;
  testing::PromptOpenErrors prompt{tc.console};
  cw::testing::RecordingPrintDevice printer;
  PrintChannel channel{tc.console, printer};

  // Prints one small report in the order the tests depend on: printer routing first, then the
  // redirection into the file, the text and its form feed, and the end of the redirection before
  // the screen takes over again. Disk errors on the way go to prompt.
  void print_to(TextFileDevice& file) {
    channel.route_output_to_printer();
    channel.redirect_to(file, data::to_string(file.file()), &prompt);
    channel.say(1, 0, "NEW");
    channel.eject();
    channel.end_redirection();
    channel.route_output_to_screen();
  }
};

TEST_F(TextFileTest, AFullDiskAsksRetryAndTheReportGoesOnInTheFile) {
  TextFileDevice file(location, data::FileRef{data::Drive::kDefault, "OLD.PRN"});
  faulty.fail_at(data::FaultyFileSystem::Op::kWrite, 1);
  // The answer is queued before printing starts because the question comes up in the middle of
  // print_to.
  tc.keys.add({'y'});
  print_to(file);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0], "open error OLD.PRN (39)");
  // Row 1 is one line end below row 0, then come the text, the form feed and a carriage return.
  // NEW stands there once, so the retry neither lost nor doubled it, and nothing of the old report
  // is left.
  EXPECT_EQ(mem.contents("/data/OLD.PRN"), "\r\nNEW\f\r");
}

TEST_F(TextFileTest, AReportCutOffLeavesTheFileThatWasThere) {
  TextFileDevice file(location, data::FileRef{data::Drive::kDefault, "OLD.PRN"});
  faulty.fail_at(data::FaultyFileSystem::Op::kRename, 1);
  tc.keys.add({'n'});
  // The exception leaves print_to early, so its remaining calls never run and the channel is still
  // redirected. That is why abandon() follows before the folder is looked at.
  EXPECT_THROW(print_to(file), cw::ProgramEnd);
  channel.abandon();
  EXPECT_EQ(mem.contents("/data/OLD.PRN"), "the report before");
  std::vector<std::string> names;
  ASSERT_TRUE(mem.list("/data", &names).ok());
  EXPECT_EQ(names, std::vector<std::string>{"OLD.PRN"});  // no scratch file left
}

// Symbolic links need a real disk, so this test works in temporary folders. Anything written
// through a link would change the bytes of the file in the other folder.
TEST(TextFile, ALinkPlantedAtTheOldScratchNameCatchesNothing) {
  data::testing::TempDir dir, outside;
  const std::string victim = outside.path() + "/precious";
  std::ofstream(victim) << "keep me";
  // Both spellings are planted because file names may differ by case alone.
  for (const char* planted : {"/ABC.PRN.tmp", "/ABC.PRN.TMP"})
    ASSERT_EQ(::symlink(victim.c_str(), (dir.path() + planted).c_str()), 0);
  data::PosixFileSystem fs;
  data::DataLocation location{fs, dir.path()};
  TextFileDevice file(location, data::FileRef{data::Drive::kDefault, "ABC.PRN"});
  ASSERT_TRUE(file.begin().ok());
  ASSERT_TRUE(file.write("REPORT\f").ok());
  ASSERT_TRUE(file.finish().ok());
  EXPECT_EQ(cw::testing::file_bytes(victim), "keep me");
  struct stat st;
  // lstat looks at the name itself, where stat would follow a link and report the regular file
  // behind it.
  ASSERT_EQ(::lstat((dir.path() + "/ABC.PRN").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the report is a file of its own, not a link";
  EXPECT_EQ(cw::testing::file_bytes(dir.path() + "/ABC.PRN"), "REPORT\f");
}

struct FileNameDialogTest : testing::ReportTest {};

TEST_F(FileNameDialogTest, ARefusedNameSaysWhyInTheMessageRow) {
  const struct {
    const char* keys;  // up to the refusal
    const char* shown;  // the field, kept for mending
    const char* message;
  } cases[] = {
      {"../evil1", "../EVIL1", "A report file name cannot name a folder: no / or \\"},  // eight characters leave
      {"x.dbf{Enter}", "X.DBF   ", "A report cannot be written to a .DBF file"},
      {"a b{Enter}", "A B     ", "A file name has no blanks inside"},
      {"{Enter}", "        ", "Type a name for the text file, or Esc"},
      {"c:x{Enter}", "C:X     ", "There is no drive C:, only A: and B:"},
      {"x.abcd{Enter}", "X.ABCD  ", "A file name takes letters, digits, - and _, and one . before its extension"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    tc.keys.seen.clear();
    tc.keys.script(c.keys);
    // The count of keys queued so far is also the index of the screen recorded when the next key,
    // Esc, is read. For "a b{Enter}" that is 4, the screen just after the refusal.
    const size_t refused_at = tc.keys.pending();
    tc.keys.script("{Esc}");
    EXPECT_FALSE(ask_text_file_name(ctx).has_value());
    EXPECT_EQ(tc.console.last_key(), ui::key::kEsc);
    EXPECT_EQ(cw::testing::row_text(tc.keys.seen.at(refused_at), 24), cw::testing::message_row(c.message));
    EXPECT_EQ(cw::testing::row_text(tc.keys.seen.at(refused_at), 19, 41, 8), c.shown);
  }
  // Mended, the name is taken.
  tc.keys.script("x.dbf{Enter}{Home}{CtrlY}abc{Enter}");
  // The cursor goes Home and CtrlY clears the refused name before the new one is typed. The dialog
  // gives back the field at its full eight columns, without an extension.
  EXPECT_EQ(ask_text_file_name(ctx).value_or("none"), "ABC     ");
}

TEST(PageHeader, PageNumbersCompanyAndTitle) {
  struct Case {
    int page;
    const char* shown;
  };
  // The number stands left-aligned and has room for three digits; from 1000 on, stars take its
  // place.
  for (const Case c : {Case{1, "1    "}, Case{42, "42   "}, Case{999, "999  "}, Case{1000, "***  "}}) {
    cw::testing::TestConsole tc;
    cw::testing::RecordingPrintDevice printer;
    PrintChannel channel(tc.console, printer);
    channel.route_output_to_printer();
    channel.page = c.page;
    int prow = 0;
    // With 32 letters the row checked below comes to exactly 80 columns: 2 + 32 + 35 + 11.
    const std::string company(32, 'C');
    print_page_header(channel, PageHeader{"ESTIMATE IDENTIFICATION", company, "LINE 2", Date{}}, &prow);
    channel.eject();
    channel.route_output_to_screen();
    const cw::testing::PrintedPages pages = cw::testing::print_bytes(printer.jobs.at(0));
    EXPECT_EQ(prow, 4);
    EXPECT_EQ(channel.page, c.page + 1);
    EXPECT_EQ(pages.at(1, 2, 67, 5), c.shown) << c.page;
    EXPECT_EQ(pages.at(1, 2, 72, 8), "  /  /  ");  // an empty date
    EXPECT_EQ(pages.row(1, 1), "  " + company + std::string(35, ' ') + "CLAIMWRIGHT");
    // The title has 23 letters; the 24th column checks that a blank follows it.
    EXPECT_EQ(pages.at(1, 3, 28, 24), "ESTIMATE IDENTIFICATION ");
  }
}

}  // namespace
}  // namespace cw::reports

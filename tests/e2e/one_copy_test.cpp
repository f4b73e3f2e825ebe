// One copy of the program per data folder: while the program runs in a
// folder, a second copy started there says so, naming the folder, and ends
// without creating or changing a file; the first one goes on.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>

#include "pty_harness.h"

namespace cw::e2e {
namespace {

const std::string kProgram = std::string(CW_BINARY_DIR) + "/claimwright";

// Every file of a folder with its size and contents.
std::map<std::string, std::string> folder_contents(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string bytes;
    if (e.is_regular_file()) {
      FILE* f = std::fopen(e.path().c_str(), "rb");
      char buf[4096];
      size_t n;
      while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      if (f) std::fclose(f);
    }
    out[e.path().string()] = bytes;
  }
  return out;
}

// Runs the program in `dir` without a terminal; returns its exit status and
// what it wrote to its error output.
int run_plain(const std::string& dir, std::string* err) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(100);
    ::execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
    ::_exit(101);
  }
  ::close(fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) err->append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OneCopyPerFolder, ASecondCopyIsRefusedAndTouchesNothing) {
  char tmpl[] = "/tmp/claimwright-lock-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = std::filesystem::canonical(tmpl).string();

  PtyOptions options;
  options.working_dir = dir;
  {
    PtyProcess first(kProgram, options);
    ASSERT_TRUE(first.wait_for_text("Press any key to continue..")) << first.screen_text();
    first.send("x");
    ASSERT_TRUE(first.wait_for_text("Enter Today's Date:")) << first.screen_text();

    const auto before = folder_contents(dir);
    std::string err;
    EXPECT_EQ(run_plain(dir, &err), 2);
    EXPECT_NE(err.find("another copy of the program"), std::string::npos) << err;
    EXPECT_NE(err.find(dir), std::string::npos) << "the message names the folder: " << err;
    EXPECT_EQ(folder_contents(dir), before) << "the second copy changed the folder";

    // The first copy is not disturbed.
    first.send("\r");
    EXPECT_TRUE(first.wait_for_text("setup")) << first.screen_text();
    first.kill(SIGTERM);
    ASSERT_TRUE(first.wait_exit().has_value());
  }
  // Once the first copy has ended, a copy may start there again.
  {
    PtyProcess again(kProgram, options);
    EXPECT_TRUE(again.wait_for_text("Press any key to continue..")) << again.screen_text();
    again.kill(SIGTERM);
    ASSERT_TRUE(again.wait_exit().has_value());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cw::e2e

// SPDX-License-Identifier: GPL-3.0-or-later
// The executable vks4250-sim as a demo or a script runs it: started with a
// ports folder of its own, stopped by a signal, it leaves the folder as it
// found it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

class Program : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vks-sim-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    if (child > 0) {  // a test that failed before its signal
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (out >= 0) close(out);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Starts the program on COM4 of the folder; its standard output is `out`.
  void Start() {
    std::vector<std::string> args = {VKS4250_SIM, "--ports-dir", dir, "--com", "COM4", "--quiet"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out = fds[0];
    ASSERT_EQ(spawned, 0) << "the program did not start: " << VKS4250_SIM;
  }

  // The first line the program prints: the link it has published. Empty
  // when it ends or says nothing for ten seconds.
  std::string FirstLine() {
    std::string line;
    char c = 0;
    pollfd p{out, POLLIN, 0};
    while (poll(&p, 1, 10'000) == 1 && read(out, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }

  std::string dir;
  pid_t child = 0;
  int out = -1;
};

TEST_P(Program, StopsBySignalAndTakesItsLinkWithIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string link = dir + "/COM4";
  const std::string published = FirstLine();
  ASSERT_EQ(published.rfind(link + " -> /dev/pts/", 0), 0u) << published;
  ASSERT_EQ(std::filesystem::read_symlink(link).string(), published.substr(link.size() + 4));

  ASSERT_EQ(kill(child, GetParam()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  child = 0;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st {};
  EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link is left: " << link;
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

INSTANTIATE_TEST_SUITE_P(Signals, Program, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(sigabbrev_np(signal.param));
                         });

}  // namespace

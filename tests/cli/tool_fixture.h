// SPDX-License-Identifier: GPL-3.0-or-later
// The tool run as a child process against the virtual instrument on COM5 of
// a private ports folder (SimFixture), with its exit code and both streams;
// and a small CSV reader for what it writes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "sim_fixture.h"

extern char** environ;

// The tests that read the history through its own classes need Qt's
// database drivers, which are plugins loaded for an application object.
inline void NeedQtApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "cli_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

struct ToolRun {
  int code = -1;  // the exit code; -1 when the tool did not exit by itself
  std::string out;
  std::string err;
};

class ToolFixture : public SimFixture {
 protected:
  // The history of "archive" goes to a folder of the test's own
  // ($XDG_DATA_HOME/VKS4250ARM/history.sqlite), never the user's.
  void SetUp() override {
    SimFixture::SetUp();
    char pattern[] = "/tmp/vks-data-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dataDir = pattern;
    setenv("XDG_DATA_HOME", dataDir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    if (!dataDir.empty()) std::filesystem::remove_all(dataDir, ec);
    SimFixture::TearDown();
  }
  std::string HistoryFile() const { return dataDir + "/VKS4250ARM/history.sqlite"; }
  std::string dataDir;

  // Runs vks4250 with `args` and waits for it to end (Interrupt() reaches
  // it meanwhile). With a
  // `stderrFd` the tool's standard error goes there instead of a pipe.
  ToolRun Tool(const std::vector<std::string>& args, int stderrFd = -1) {
    std::vector<std::string> all = {VKS4250_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stderrFd >= 0 ? stderrFd : err[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    ToolRun run;
    if (spawned != 0) {
      ADD_FAILURE() << "the tool did not start: " << VKS4250_TOOL;
      close(out[0]);
      close(err[0]);
      return run;
    }
    child = pid;
    Drain({out[0], err[0]}, {&run.out, &run.err});
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    child = 0;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // Sends SIGINT to the running tool.
  void Interrupt() {
    if (const pid_t pid = child.load(); pid > 0) kill(pid, SIGINT);
  }

  std::string Path(const std::string& name) const { return portsDir + "/" + name; }

  static std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  static void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
  }

  // The names in a folder, hidden ones included.
  static std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
  }

  // The requests of one command in the instrument's log, their data only.
  std::vector<std::string> Logged(int command) const {
    std::vector<std::string> data;
    for (const auto& r : sim.Requests())
      if (r.command == command) data.push_back(r.data);
    return data;
  }

  std::atomic<pid_t> child{0};

 private:
  static void Drain(std::vector<int> fds, std::vector<std::string*> sinks) {
    std::vector<bool> open(fds.size(), true);
    auto anyOpen = [&] {
      for (bool o : open)
        if (o) return true;
      return false;
    };
    while (anyOpen()) {
      std::vector<pollfd> polled;
      for (std::size_t i = 0; i < fds.size(); ++i) polled.push_back({open[i] ? fds[i] : -1, POLLIN, 0});
      if (poll(polled.data(), polled.size(), -1) < 0) continue;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!open[i] || polled[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i], buffer, sizeof buffer);
        if (n > 0)
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        else
          open[i] = false;
      }
    }
  }
};

// RFC 4180 records: fields split at ",", quoted fields may hold commas,
// doubled quotes and line breaks; lines end with "\n" or "\r\n".
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, fieldStarted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"' && !fieldStarted) {
      quoted = fieldStarted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      fieldStarted = false;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      fieldStarted = false;
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  EXPECT_FALSE(quoted) << "a quoted field is not closed";
  if (fieldStarted || !row.empty()) {
    ADD_FAILURE() << "the last line has no line end";
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/*
 * Checks what shell::start_process sets up before it runs a body. Each test forks, because closing
 * descriptors and ignoring SIGPIPE would otherwise disturb the test runner, and the child reports
 * through its exit status.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/process_start.h"

namespace {

// Runs in a forked child whose descriptors 0 to 2 were closed: the body sees
// them open on /dev/null and SIGPIPE ignored.
int check_started_state() {
  struct stat null_stat {};
  if (stat("/dev/null", &null_stat) != 0) return 10;
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat fd_stat {};
    if (fstat(fd, &fd_stat) != 0) return 20 + fd;
    // st_rdev names the device behind the file, so equality means /dev/null itself. Returning 30 +
    // fd tells which descriptor failed.
    if (fd_stat.st_rdev != null_stat.st_rdev) return 30 + fd;
  }
  struct sigaction action {};
  sigaction(SIGPIPE, nullptr, &action);
  if (action.sa_handler != SIG_IGN) return 40;
  return 7;
}

TEST(ProcessStart, ReopensClosedStandardDescriptorsAndIgnoresSigpipe) {
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    close(0);
    close(1);
    close(2);
    // _exit skips the exit handlers and buffered output copied from the parent.
    _exit(shell::start_process(check_started_state));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7) << "the body's status is returned and every check passed";
}

TEST(ProcessStart, LeavesOpenDescriptorsAlone) {
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) _exit(1);
    dup2(pipe_fds[1], 1);
    struct stat before {};
    fstat(1, &before);
    // Static, so that the lambda can read it without a capture.
    static ino_t inode = before.st_ino;
    _exit(shell::start_process([] {
      struct stat after {};
      fstat(1, &after);
      return after.st_ino == inode ? 0 : 2;
    }));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

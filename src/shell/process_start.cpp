#include "shell/process_start.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace shell {

namespace {
void reopen_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // open() returns the lowest free descriptor, which is `fd` itself here.
    if (opened == -1) std::abort();
    if (opened != fd) {
      if (dup2(opened, fd) == -1) std::abort();
      close(opened);
    }
  }
}
}  // namespace

int start_process(int (*body)()) {
  std::signal(SIGPIPE, SIG_IGN);
  reopen_closed_standard_descriptors();
  return body();
}

}  // namespace shell

/* Preloaded into a sanitized program by hand (README, "Sanitizers"): the
 * program ends through _exit, which skips LeakSanitizer's check at exit, so
 * this _exit runs the check first. In processes without the sanitizers (the
 * web engine's own) it only ends the process. */
#include <sys/syscall.h>
#include <unistd.h>

extern void __lsan_do_leak_check(void) __attribute__((weak));

void _exit(int status) {
  if (__lsan_do_leak_check) __lsan_do_leak_check();
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

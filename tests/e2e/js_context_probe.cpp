// Preloaded (LD_PRELOAD) into a program under test: appends the process id
// of every process that creates a JavaScript context to the file named by
// LUMO_TEST_JS_CONTEXT_LOG. The engine's own processes make contexts for
// every page; the program's UI process makes one only when a page's message
// or a script's result reaches it.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

typedef const struct OpaqueJSContextGroup* JSContextGroupRef;
typedef struct OpaqueJSClass* JSClassRef;
typedef struct OpaqueJSContext* JSGlobalContextRef;

namespace {

void note_context() {
  const char* path = std::getenv("LUMO_TEST_JS_CONTEXT_LOG");
  if (!path) return;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[32];
  int length = std::snprintf(line, sizeof line, "%d\n", static_cast<int>(getpid()));
  if (length > 0) (void)!write(fd, line, static_cast<size_t>(length));
  close(fd);
}

template <typename Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) JSGlobalContextRef JSGlobalContextCreate(JSClassRef global_class) {
  static auto real = next_definition<JSGlobalContextRef (*)(JSClassRef)>("JSGlobalContextCreate");
  note_context();
  return real(global_class);
}

__attribute__((visibility("default"))) JSGlobalContextRef JSGlobalContextCreateInGroup(JSContextGroupRef group,
                                                                                     JSClassRef global_class) {
  static auto real =
      next_definition<JSGlobalContextRef (*)(JSContextGroupRef, JSClassRef)>("JSGlobalContextCreateInGroup");
  note_context();
  return real(group, global_class);
}

}  // extern "C"

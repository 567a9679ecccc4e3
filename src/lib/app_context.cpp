/*
 * Builds the shell's context from the embedded documents on a helper thread with a larger stack.
 * The caller's ContextJob carries the assets in and the result out; it needs no lock because the
 * caller touches it again only after joining the thread. generated_context reports failure as
 * text, and create_context_on_large_stack prints that text and aborts.
 */
#include "lib/app_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

#include "lib/embedded_documents.h"
#include "lib/app_tray.h"

namespace orbitdesk {

namespace {
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// The result starts as an error, so a job whose thread has not run cannot pass for a finished one.
struct ContextJob {
  shell::AssetTable assets;
  std::expected<shell::Context, std::string> result = std::unexpected(std::string{});
};

void* context_thread_body(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  job->result = generated_context(std::move(job->assets));
  return nullptr;
}
}  // namespace

std::expected<shell::Context, std::string> generated_context(shell::AssetTable assets) {
  const EmbeddedDocuments& documents = embedded_documents();
  auto config = shell::parse_config(documents.build_config);
  if (!config) return std::unexpected("Failed to parse build config: " + config.error());

  shell::Context context;
  // These fields are read from `config` before it is moved into the context below; reading them
  // after the move would find emptied strings. An absent product name or version becomes "".
  context.identifier = config->identifier;
  context.product_name = config->product_name.value_or("");
  context.package_name = context.product_name;
  context.version = config->version.value_or("");
  context.capability_documents.emplace_back(documents.capability);
  context.assets = std::move(assets);

  // Decoded when first shown: the declared tray icon usually never is.
  context.default_window_icon = shell::LazyImage(documents.window_icon_png);
  // Declared under the id that setup_tray removes before it builds its own tray.
  context.tray_icon = shell::TrayIconDeclaration{std::string(SHELL_TRAY_ID), shell::LazyImage(documents.tray_icon_png)};

  context.config = std::move(*config);
  return context;
}

shell::Context create_context_on_large_stack(shell::AssetTable assets) {
  ContextJob job{std::move(assets)};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_stack_size);
  pthread_t thread;
  // pthread_create returns its error number instead of setting errno, so strerror gets `status`.
  int status = pthread_create(&thread, &attributes, context_thread_body, &job);
  pthread_attr_destroy(&attributes);
  if (status != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(status));
    std::abort();
  }
  // `job` lives on this stack frame, so the thread must end before the frame does.
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "%s\n", job.result.error().c_str());
    std::abort();
  }
  return std::move(*job.result);
}

}  // namespace orbitdesk

/*
 * Builds the shell's context, configuration first, since the version and product name are read
 * from it. The work runs on a thread of its own with a set stack size while the caller waits. A
 * failure there comes back as a message, and the calling thread hands it to startup_failure.
 */
#include <pthread.h>

#include <cstring>

#include "config/product.hpp"
#include "content/asset_table.hpp"
#include "src/shell_context.hpp"
#include "src/startup_failure.hpp"

namespace orvalis {

Result<ShellContext> assemble_context() {
  ShellContext context;
  context.config = make_app_config();  // identity, window list, packaging and fixed texts

  context.assets = std::make_unique<AssetTable>(AssetTable::embedded());
  context.default_window_icon = default_window_icon();

  auto version = parse_semver(context.config.version.value_or(""));
  if (!version) return fail("invalid version in the configuration: " + version.error().message);
  context.package_info = PackageInfo{context.config.product_name.value_or(std::string(kProductName)),
                                     std::move(*version), kAuthors, kDescription, kPackageName};

  auto policy = build_permission_policy();
  if (!policy) return std::unexpected(policy.error());
  context.permissions = std::move(*policy);
  return context;
}

namespace {

// The error text in assemble_context_on_thread names this size too, so change both together.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct AssemblyJob {
  std::unique_ptr<ShellContext> context;
  std::string error;
};

void* run_assembly(void* data) {
  auto* job = static_cast<AssemblyJob*>(data);
  set_thread_name_for_reports("shell-context");
  auto context = assemble_context();
  if (context)
    job->context = std::make_unique<ShellContext>(std::move(*context));
  else
    job->error = context.error().message;
  return nullptr;
}

}  // namespace

std::unique_ptr<ShellContext> assemble_context_on_thread() {
  AssemblyJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  // The thread writes to job, which lives on this stack, so the join must come before job is read
  // or goes away.
  int rc = pthread_create(&thread, &attr, run_assembly, &job);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error code and does not set errno. The join below needs a started
  // thread, so startup_failure must not return.
  if (rc != 0) startup_failure(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_setname_np(thread, "shell-context");
  pthread_join(thread, nullptr);
  if (!job.context) startup_failure(job.error);
  return std::move(job.context);
}

}  // namespace orvalis

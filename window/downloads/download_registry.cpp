#include "window/downloads/download_registry.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/directories.hpp"

namespace orvalis {

namespace {

// Often enough that a stall is caught within seconds of its limit.
constexpr std::chrono::seconds kStallCheck{5};

}  // namespace

DownloadRegistry::DownloadRegistry(Options options)
    : staging_(std::move(options.cache_directory)),
      notifier_(std::move(options.app_name), std::move(options.icon_name)) {}

DownloadRegistry::~DownloadRegistry() = default;

std::string DownloadRegistry::download_directory() {
  std::string dir;
  if (const char* named = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); named && *named) {
    dir = named;
  } else {
    auto env = current_directory_env();
    dir = join_path(env.home.value_or(g_get_home_dir()), "Downloads");
  }
  // A folder that the desktop names but that is gone would make every
  // download fail.
  g_mkdir_with_parents(dir.c_str(), 0755);
  return dir;
}

void DownloadRegistry::adopt(WebKitDownload* download) {
  const std::uint64_t id = next_id_++;
  ActiveDownload::Hooks hooks{
      .folder = &DownloadRegistry::download_directory,
      .staging = [this](const std::string& folder) -> Result<DownloadStaging::Directory> {
        // Refused at once rather than after the whole body has arrived.
        if (access(folder.c_str(), W_OK | X_OK) != 0)
          return fail("no se puede escribir en la carpeta de descargas " + folder + ": " + std::strerror(errno));
        return staging_.acquire(folder);
      },
      .progressed = [this, id] { stalls_.progressed(id, DownloadStallWatch::Clock::now()); },
      .file_mode = file_mode_,
      .ended = [this, id](Result<std::string> outcome) { ended(id, std::move(outcome)); },
  };
  active_[id] = std::make_unique<ActiveDownload>(download, id, std::move(hooks));
  stalls_.progressed(id, DownloadStallWatch::Clock::now());
}

void DownloadRegistry::ended(std::uint64_t id, Result<std::string> outcome) {
  auto it = active_.find(id);
  if (it == active_.end()) return;
  const std::string name = it->second->name().empty() ? "descarga" : it->second->name();
  active_.erase(it);
  stalls_.forget(id);
  if (outcome)
    notifier_.saved(*outcome, !windowless_);
  else
    notifier_.failed(name, outcome.error().message);
  if (!active_.empty()) {
    if (windowless_) show_pending();
    return;
  }
  staging_.release();
  stall_timer_.cancel();
  notifier_.pending({}, nullptr);
  if (waiters_.empty()) return;
  auto waiters = std::move(waiters_);
  waiters_.clear();
  notifier_.when_delivered([waiters = std::move(waiters)] {
    for (const auto& waiter : waiters) waiter();
  });
}

void DownloadRegistry::when_downloads_finish(std::function<void()> done) {
  if (active_.empty()) {
    notifier_.when_delivered(std::move(done));
    return;
  }
  waiters_.push_back(std::move(done));
  if (windowless_) return;
  windowless_ = true;
  // The operator had the window until now: the wait for progress starts here.
  stalls_.restart(DownloadStallWatch::Clock::now());
  arm_stall_check();
  show_pending();
}

void DownloadRegistry::show_pending() {
  std::vector<std::string> names;
  for (const auto& [id, download] : active_)
    names.push_back(download->name().empty() ? "descarga" : download->name());
  notifier_.pending(names, [this] { cancel_all("cancelada"); });
}

void DownloadRegistry::cancel_all(const std::string& reason) {
  // Each download ends later, outside its cancel; the walk is over a copy of
  // the ids all the same, so an end that came at once could not break it.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, download] : active_) ids.push_back(id);
  for (std::uint64_t id : ids)
    if (auto it = active_.find(id); it != active_.end()) it->second->cancel(reason);
}

void DownloadRegistry::check_stalls() {
  for (std::uint64_t id : stalls_.stalled(DownloadStallWatch::Clock::now())) {
    if (auto it = active_.find(id); it != active_.end())
      it->second->cancel("sin avance durante " + std::to_string(kStallLimit.count()) + " s");
  }
}

void DownloadRegistry::arm_stall_check() {
  stall_timer_.arm(kStallCheck, [this] {
    arm_stall_check();
    check_stalls();
  });
}

}  // namespace orvalis

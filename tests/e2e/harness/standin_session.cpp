#include "harness/standin_session.hpp"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "harness/build_paths.hpp"

namespace orvalis::e2e {

Result<std::unique_ptr<WebDriverSession>> start_standin_session(const TestHome& home, const StandinService& standin,
                                                                const std::string& stderr_redirect) {
  std::filesystem::path binary = kStandinShellExecutable;
  if (!stderr_redirect.empty()) {
    binary = home.root() / "shell-with-stderr.sh";
    // exec replaces the script with the shell under the same process id, and "$@" passes the
    // driver's arguments on unchanged. The temporary stream closes at the end of this statement,
    // before the file is run.
    std::ofstream(binary) << "#!/bin/sh\nexec '" << kStandinShellExecutable << "' \"$@\" " << stderr_redirect
                          << "\n";
    if (chmod(binary.c_str(), 0755) != 0) return fail("cannot make the stderr wrapper executable");
  }
  BrowserOptions options{.binary = binary, .env = home.environment()};
  options.env.set("SHELL_WEBVIEW_AUTOMATION", "true");
  auto session = WebDriverSession::start(options);
  if (!session) return session;
  const std::string start_page = standin.url("/");
  if (!(*session)->wait_for_url([&](const std::string& url) { return url == start_page; },
                                std::chrono::seconds(15)))
    return fail("the shell never reached " + start_page + "; still at " + (*session)->current_url());
  return session;
}

}  // namespace orvalis::e2e

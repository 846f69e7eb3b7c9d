// The session every e2e test runs in (e2e_display_session): a bus that
// activates nothing installed on the machine, ports of its own, an X display
// of its own. Each check runs the session program on a small probe, the way
// run-under-display.sh runs a test binary.
#include <gtest/gtest.h>

#include <fstream>

#include "harness/build_paths.hpp"
#include "harness/child_process.hpp"
#include "harness/deadline.hpp"
#include "harness/files.hpp"
#include "harness/standin_service.hpp"
#include "harness/temp_dir.hpp"

namespace orvalis::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDisplaySession = SHELL_E2E_DISPLAY_SESSION;
constexpr const char* kBusConfig = SHELL_E2E_BUS_CONFIG;
constexpr const char* kPlantedName = "org.orvalis.e2e.Planted";

struct Finished {
  ExitStatus status;
  std::string out;
  std::string err;
};

Finished run(TempDir& dir, std::vector<std::string> argv, const Environment& env) {
  static int serial = 0;
  const auto out = dir.path() / ("out-" + std::to_string(++serial));
  const auto err = dir.path() / ("err-" + std::to_string(serial));
  auto child = ChildProcess::spawn({.argv = std::move(argv), .env = env, .stdout_file = out, .stderr_file = err});
  if (!child) return {{}, {}, child.error().message};
  auto status = child->wait_for(60s);
  return {status.value_or(ExitStatus{}), read_file(out).value_or(""), read_file(err).value_or("")};
}

std::vector<std::string> in_session(std::vector<std::string> program) {
  std::vector<std::string> argv{kDisplaySession, kBusConfig};
  argv.insert(argv.end(), program.begin(), program.end());
  return argv;
}

// A service that a session bus with the standard directories would start:
// planted where such a bus looks (XDG_DATA_DIRS and XDG_DATA_HOME), its
// program leaves a mark when it runs.
struct PlantedService {
  TempDir dir{"orvalis-planted"};
  std::filesystem::path mark = dir.path() / "activated";
  Environment env = Environment::inherited();

  PlantedService() {
    for (const char* root : {"data-dirs", "data-home"}) {
      auto services = dir.make_dir(std::filesystem::path(root) / "dbus-1" / "services");
      std::ofstream(services / (std::string(kPlantedName) + ".service"))
          << "[D-BUS Service]\nName=" << kPlantedName << "\nExec=/bin/sh -c 'echo " << root << " >> "
          << mark.string() << "'\n";
    }
    env.set("XDG_DATA_DIRS", (dir.path() / "data-dirs").string());
    env.set("XDG_DATA_HOME", (dir.path() / "data-home").string());
  }

  // Calls the planted name with auto-start, as a client of a notification
  // daemon does.
  std::vector<std::string> call() const {
    return {"dbus-send",
            "--session",
            "--print-reply",
            std::string("--dest=") + kPlantedName,
            "/org/orvalis/e2e/Planted",
            std::string(kPlantedName) + ".Ping"};
  }
};

TEST(TestSession, TheBusStartsNoServiceFromTheMachine) {
  PlantedService planted;
  Finished result = run(planted.dir, in_session(planted.call()), planted.env);
  EXPECT_FALSE(result.status.exited_with(0)) << result.out;
  EXPECT_NE(result.err.find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(planted.mark)) << *read_file(planted.mark);
}

// The control: a bus with the machine's own session configuration does start
// the planted service, so the check above can fail.
TEST(TestSession, AMachineBusWouldStartThePlantedService) {
  PlantedService planted;
  std::vector<std::string> argv{"dbus-run-session", "--"};
  for (auto& arg : planted.call()) argv.push_back(arg);
  const auto err = planted.dir.path() / "err";
  auto child = ChildProcess::spawn({.argv = argv, .env = planted.env, .stderr_file = err});
  ASSERT_TRUE(child) << child.error().message;
  // The call itself waits out its reply timeout: the planted program never
  // takes the name.
  EXPECT_TRUE(wait_until(20s, [&] { return std::filesystem::exists(planted.mark); }))
      << read_file(err).value_or("");
}

// A port held outside is free inside, and loopback works there: the stand-in
// build's fixed port never collides between tests run side by side.
TEST(TestSession, TheFixedStandinPortIsFreeInEverySession) {
  auto outside = StandinService::start(kStandinPort);
  ASSERT_TRUE(outside) << outside.error().message;
  TempDir dir;
  const std::string probe =
      "import socket\n"
      "server = socket.socket()\n"
      "server.bind(('127.0.0.1', " +
      std::to_string(kStandinPort) +
      "))\n"
      "server.listen()\n"
      "client = socket.create_connection(('127.0.0.1', " +
      std::to_string(kStandinPort) +
      "), timeout=10)\n"
      "server.accept()[0].sendall(b'inside')\n"
      "print(client.recv(16).decode())\n";
  Finished result = run(dir, in_session({"python3", "-c", probe}), Environment::inherited());
  EXPECT_TRUE(result.status.exited_with(0)) << result.status.describe() << "\n" << result.err;
  EXPECT_EQ(result.out, "inside\n") << result.err;
}

// Sessions started at the same moment each get a display that is ready when
// the program starts (a display number chosen from outside races).
TEST(TestSession, SessionsStartedTogetherEachHaveADisplay) {
  TempDir dir;
  std::vector<ChildProcess> sessions;
  for (int i = 0; i < 4; ++i) {
    auto child =
        ChildProcess::spawn({.argv = in_session({"/bin/sh", "-c", "xdpyinfo >/dev/null && echo \"$DISPLAY\""}),
                             .stdout_file = dir.path() / ("out-" + std::to_string(i)),
                             .stderr_file = dir.path() / ("err-" + std::to_string(i))});
    ASSERT_TRUE(child) << child.error().message;
    sessions.push_back(std::move(*child));
  }
  for (size_t i = 0; i < sessions.size(); ++i) {
    auto status = sessions[i].wait_for(60s);
    const std::string err = read_file(dir.path() / ("err-" + std::to_string(i))).value_or("");
    EXPECT_TRUE(status && status->exited_with(0)) << (status ? status->describe() : "still running") << "\n" << err;
    const std::string out = read_file(dir.path() / ("out-" + std::to_string(i))).value_or("");
    EXPECT_EQ(out.rfind(':', 0), 0u) << out;
  }
}

}  // namespace
}  // namespace orvalis::e2e

#pragma once

// Paths and ports fixed by the build (see tests/e2e/CMakeLists.txt).
namespace orvalis::e2e {

inline constexpr const char* kShellExecutable = SHELL_E2E_EXECUTABLE;
inline constexpr const char* kStandinShellExecutable = SHELL_E2E_STANDIN_EXECUTABLE;
// The stand-in shell with the test-only grant of test_grant_main.cpp.
inline constexpr const char* kTestGrantShellExecutable = SHELL_E2E_TESTGRANT_EXECUTABLE;
inline constexpr unsigned short kStandinPort = SHELL_E2E_STANDIN_PORT;
inline constexpr const char* kWebDriverExecutable = "/usr/bin/WebKitWebDriver";
inline constexpr const char* kProductName = "Tramonte Orvalis";

}  // namespace orvalis::e2e

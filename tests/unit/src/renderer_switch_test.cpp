// The DMA-BUF renderer is turned off exactly on a machine without a render
// node, and a value the user set is never replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "src/process_guards.hpp"

namespace orvalis {
namespace {

namespace fs = std::filesystem;
constexpr const char* kSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* kAutomation = "SHELL_WEBVIEW_AUTOMATION";

// A fake /dev/dri in a fresh folder; the variable as the test found it is
// put back afterwards.
class RendererSwitch : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv(kSwitch)) saved_ = value;
    if (const char* value = std::getenv(kAutomation)) saved_automation_ = value;
    unsetenv(kSwitch);
    unsetenv(kAutomation);
    std::string pattern = (fs::temp_directory_path() / "orvalis-dri-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(devices(), fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
    if (saved_)
      setenv(kSwitch, saved_->c_str(), 1);
    else
      unsetenv(kSwitch);
    if (saved_automation_)
      setenv(kAutomation, saved_automation_->c_str(), 1);
    else
      unsetenv(kAutomation);
  }
  fs::path devices() const { return root_ / "dri"; }
  void make_devices(std::initializer_list<const char*> names) {
    fs::create_directory(devices());
    for (const char* name : names) std::ofstream(devices() / name) << "";
  }
  static std::optional<std::string> value() {
    const char* v = std::getenv(kSwitch);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }

  fs::path root_;
  std::optional<std::string> saved_;
  std::optional<std::string> saved_automation_;
};

TEST_F(RendererSwitch, NoDeviceFolderTurnsTheRendererOff) {
  EXPECT_EQ(find_render_nodes(devices()), RenderNodes::absent);
  EXPECT_TRUE(disable_dmabuf_renderer_without_render_node(devices()));
  EXPECT_EQ(value(), "1");
}

TEST_F(RendererSwitch, CardNodesWithoutARenderNodeTurnTheRendererOff) {
  make_devices({"card0", "card1"});
  fs::create_directory(devices() / "by-path");
  EXPECT_EQ(find_render_nodes(devices()), RenderNodes::absent);
  EXPECT_TRUE(disable_dmabuf_renderer_without_render_node(devices()));
  EXPECT_EQ(value(), "1");
}

TEST_F(RendererSwitch, ARenderNodeKeepsTheEngineDefault) {
  make_devices({"card0", "renderD128"});
  EXPECT_EQ(find_render_nodes(devices()), RenderNodes::present);
  EXPECT_FALSE(disable_dmabuf_renderer_without_render_node(devices()));
  EXPECT_EQ(value(), std::nullopt);
}

// A folder that exists but cannot be listed says nothing about the GPU: the
// engine probes as it would.
TEST_F(RendererSwitch, AnUnreadableFolderKeepsTheEngineDefault) {
  fs::create_directory_symlink(devices(), devices());  // opening it loops
  EXPECT_EQ(find_render_nodes(devices()), RenderNodes::unknown);
  EXPECT_FALSE(disable_dmabuf_renderer_without_render_node(devices()));
  EXPECT_EQ(value(), std::nullopt);
  if (geteuid() != 0) {  // root reads a folder whatever its mode
    fs::remove(devices());
    make_devices({"card0"});
    fs::permissions(devices(), fs::perms::none);
    EXPECT_EQ(find_render_nodes(devices()), RenderNodes::unknown);
    EXPECT_FALSE(disable_dmabuf_renderer_without_render_node(devices()));
    EXPECT_EQ(value(), std::nullopt);
  }
}

TEST_F(RendererSwitch, AValueTheUserSetIsKept) {
  for (const char* user : {"0", "", "1"}) {
    setenv(kSwitch, user, 1);
    EXPECT_FALSE(disable_dmabuf_renderer_without_render_node(devices())) << '"' << user << '"';
    EXPECT_EQ(value(), user);
  }
}

// The engine's automation screenshots hang without the DMA-BUF renderer: a
// window that may be driven keeps it; any other value of the switch does not.
TEST_F(RendererSwitch, AllowedAutomationKeepsTheRenderer) {
  setenv(kAutomation, "true", 1);
  EXPECT_FALSE(disable_dmabuf_renderer_without_render_node(devices()));
  EXPECT_EQ(value(), std::nullopt);
  setenv(kAutomation, "TRUE", 1);
  EXPECT_TRUE(disable_dmabuf_renderer_without_render_node(devices()));
  EXPECT_EQ(value(), "1");
}

}  // namespace
}  // namespace orvalis

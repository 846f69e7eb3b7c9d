/*
 * Checks how render_init_script fills the placeholders of a script template. The process-message
 * function goes in as raw code, while the other values become JSON.parse calls on quoted text. The
 * last test applies this to the built-in template.
 */
#include <gtest/gtest.h>

#include "bridge/init_script.hpp"

namespace orvalis {
namespace {

TEST(InitScript, PlaceholdersAreReplacedInOrderAndQuoted) {
  const std::string out = render_init_script(
      "f=@@PROCESS_MESSAGE_FN@@;p=@@PLATFORM@@;c=@@CHANNEL_FETCH_COMMAND@@;k=@@BRIDGE_KEY@@;k2=@@BRIDGE_KEY@@",
      InitScriptValues{"function (m) { return m }", "linux", "plugin:__SHELL_CHANNEL__|fetch", "ab'c\\d"});
  // The key's single backslash is doubled by JSON and again by the JavaScript string, giving four;
  // its quote is escaped for the single-quoted literal.
  EXPECT_EQ(out,
            "f=function (m) { return m };p=JSON.parse('\"linux\"');"
            "c=JSON.parse('\"plugin:__SHELL_CHANNEL__|fetch\"');"
            "k=JSON.parse('\"ab\\'c\\\\\\\\d\"');k2=JSON.parse('\"ab\\'c\\\\\\\\d\"')");
}

TEST(InitScript, InsertedTextIsNeverRescanned) {
  // A raw function that happens to contain a later placeholder stays as written.
  const std::string out = render_init_script("@@PROCESS_MESSAGE_FN@@ @@BRIDGE_KEY@@",
                                             InitScriptValues{"'@@BRIDGE_KEY@@'", "linux", "x", "K"});
  EXPECT_EQ(out, "'@@BRIDGE_KEY@@' JSON.parse('\"K\"')");
}

TEST(InitScript, CompiledInTemplateRendersWithTheKeyOutsideEveryFunction) {
  const std::string out = render_init_script(
      bridge_init_template(), InitScriptValues{bridge_process_message_fn(), "linux",
                                               "plugin:__SHELL_CHANNEL__|fetch", "0123456789abcdefghij"});
  EXPECT_EQ(out.find("@@"), std::string::npos);
  EXPECT_NE(out.find("const invokeKey = JSON.parse('\"0123456789abcdefghij\"')"), std::string::npos);
  // The first and last matches coincide only if the key occurs once.
  EXPECT_EQ(out.find("0123456789abcdefghij"), out.rfind("0123456789abcdefghij"));  // written once
}

}  // namespace
}  // namespace orvalis

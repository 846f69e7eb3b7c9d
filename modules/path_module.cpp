/*
 * Exposes the path functions of `path_rules.hpp` as commands of the "path" module. The handlers
 * only read and check arguments and pass them on; the rules work on text, and the outside world
 * enters in two places, the working directory for `resolve` and the `directories` callback for
 * `resolve_directory`. No state is kept between calls.
 */
#include "modules/path_module.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "bridge/command_catalog.hpp"
#include "modules/core_module.hpp"

namespace orvalis {

namespace {

// `getcwd` gives ERANGE when the buffer is too small, so the buffer doubles, 4096 to 8192 and on,
// until the path fits. Any other error, such as a directory that has been deleted, ends the loop
// with a failure.
Result<std::string> current_directory() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return fail(std::string("the current directory cannot be read: ") + std::strerror(errno));
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace

std::unique_ptr<Module> make_path_module(std::function<DirectoryContext()> directories) {
  CoreModule::Table table;
  table["resolve_directory"] =
      json_command([directories](const Arguments& args, Invocation&) -> Result<nlohmann::json> {
        auto name = args.string("directory");
        if (!name) return std::unexpected(name.error());
        auto path = args.optional_string("path");
        if (!path) return std::unexpected(path.error());
        auto directory = base_directory_from_name(*name);
        if (!directory) return fail("unknown directory `" + *name + "`, expected one of " + base_directory_names());
        auto base = resolve_base_directory(*directory, directories());
        if (!base) return std::unexpected(base.error());
        // Without a path the directory is returned exactly as resolved. Otherwise the two are
        // joined and normalized, and a leading slash does not replace the base: `/home/u` with
        // `/a//b` gives `/home/u/a/b`.
        if (!*path || (*path)->empty()) return *base;
        const std::vector<std::string> parts{*base, **path};
        return join_paths(parts);
      });
  table["resolve"] = json_command([](const Arguments& args, Invocation&) -> Result<nlohmann::json> {
    auto paths = args.string_list("paths");
    if (!paths) return std::unexpected(paths.error());
    // Read on each call, even if an absolute path among the arguments makes it unneeded, so an
    // unreadable working directory fails the command either way.
    auto cwd = current_directory();
    if (!cwd) return std::unexpected(cwd.error());
    return resolve_paths(*paths, *cwd);
  });
  table["join"] = json_command([](const Arguments& args, Invocation&) -> Result<nlohmann::json> {
    auto paths = args.string_list("paths");
    if (!paths) return std::unexpected(paths.error());
    return join_paths(*paths);
  });
  // For rules that take one path and cannot fail; the wrapper deals with the one possible error, a
  // bad `path` argument.
  auto on_path = [](std::function<nlohmann::json(const std::string&)> rule) {
    return json_command([rule](const Arguments& args, Invocation&) -> Result<nlohmann::json> {
      auto path = args.string("path");
      if (!path) return std::unexpected(path.error());
      return rule(*path);
    });
  };
  table["normalize"] = on_path([](const std::string& path) { return normalize_path(path); });
  table["dirname"] = on_path([](const std::string& path) { return path_dirname(path); });
  table["extname"] = on_path([](const std::string& path) { return path_extname(path); });
  table["is_absolute"] = on_path([](const std::string& path) { return path_is_absolute(path); });
  // Has a second argument and so cannot use `on_path`. A missing `ext` becomes an empty suffix,
  // which strips nothing.
  table["basename"] = json_command([](const Arguments& args, Invocation&) -> Result<nlohmann::json> {
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    auto ext = args.optional_string("ext");
    if (!ext) return std::unexpected(ext.error());
    return path_basename(*path, ext->value_or(""));
  });
  return std::make_unique<CoreModule>(std::string(module_name(ShellModule::kPath)), std::move(table));
}

}  // namespace orvalis

// The internal origin's cost per request: the asset lookup alone, and the
// whole answer (lookup, Brotli decoding, UTF-8 repair, content type).
#include <benchmark/benchmark.h>

#include "config/app_config.hpp"
#include "content/asset_resolver.hpp"
#include "content/asset_table.hpp"
#include "content/internal_origin_handler.hpp"

namespace orvalis {
namespace {

void resolve(benchmark::State& state, const char* uri) {
  const AssetTable assets = AssetTable::embedded();
  for (auto _ : state) {
    auto asset = resolve_asset(assets, uri);
    benchmark::DoNotOptimize(asset);
  }
}
BENCHMARK_CAPTURE(resolve, root, "shell://localhost");
BENCHMARK_CAPTURE(resolve, error_page, "shell://localhost/error.html?retry=1");
BENCHMARK_CAPTURE(resolve, fallback, "shell://localhost/no/such%20page");

void respond(benchmark::State& state, const char* uri) {
  const AssetTable assets = AssetTable::embedded();
  const InternalOriginHandler handler("shell://localhost", assets, make_app_config());
  const HttpRequest request{"GET", uri, {}, {}};
  for (auto _ : state) {
    HttpResponse response = handler.respond(request);
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK_CAPTURE(respond, root, "shell://localhost");
BENCHMARK_CAPTURE(respond, error_page, "shell://localhost/error.html");

}  // namespace
}  // namespace orvalis

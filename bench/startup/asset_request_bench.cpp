// Time to answer the page's request for the main script bundle, decompression included (every request
// decompresses its entry afresh).

#include <benchmark/benchmark.h>

#include <regex>
#include <sstream>

#include "assets/asset_response.h"

namespace {

const quorvane::AssetSet& assets() {
  // The set is built on first use, in main_bundle_address, so building it is never inside a timed
  // loop.
  static const quorvane::AssetSet set(quorvane::embedded_asset_entries());
  return set;
}

// The module script the entry page names.
std::string main_bundle_address() {
  // A missing entry page gives an empty text, so no match is found and the address is empty.
  const auto page = assets().get("/index.html").value_or("");
  std::smatch found;
  // Takes the first script tag whose src is a .js path under /assets/; the captured path gets the
  // scheme's origin prepended.
  if (!std::regex_search(page, found, std::regex(R"re(<script[^>]*src="(/assets/[^"]+\.js)")re"))) return {};
  return "quorvane://localhost" + found[1].str();
}

void answer(benchmark::State& state, const std::string& address) {
  std::ostringstream diagnostics;
  std::size_t bytes = 0;
  // Every iteration decompresses afresh; diagnostics keeps collecting across iterations.
  for (auto _ : state) {
    auto response = quorvane::answer_asset_request(assets(), address, "quorvane://localhost", diagnostics);
    // A request with no answer records 0 bytes.
    bytes = response ? response->body.size() : 0;
    benchmark::DoNotOptimize(response);
  }
  // For example, 200 iterations of a 1 MB body report 200 MB processed.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["body_bytes"] = static_cast<double>(bytes);
}

void BM_MainBundleRequest(benchmark::State& state) {
  const auto address = main_bundle_address();
  if (address.empty()) {
    state.SkipWithError("the entry page names no module script");
    return;
  }
  state.SetLabel(address);
  answer(state, address);
}
BENCHMARK(BM_MainBundleRequest)->Unit(benchmark::kMillisecond);

// The root address asks for the entry page itself.
void BM_EntryPageRequest(benchmark::State& state) { answer(state, "quorvane://localhost/"); }
BENCHMARK(BM_EntryPageRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

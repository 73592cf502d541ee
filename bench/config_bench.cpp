// The cost of ConfigManager::load once the settings are cached: what every
// dictation start and most commands pay.
#include <benchmark/benchmark.h>

#include "storage/config_manager.h"
#include "support/fake_credential_store.h"
#include "support/temp_dir.h"

namespace quor {
namespace {

void BM_CachedConfigLoad(benchmark::State& state) {
  test::TempDir dir;
  SettingsFile file(dir.path());
  test::FakeCredentialStore store;
  store.put(std::string(kKeychainService), "stt_api_key", "gsk_0123456789abcdefghijklmnopqrstuvwxyz0123456789ab");
  store.put(std::string(kKeychainService), "llm_api_key", "gsk_0123456789abcdefghijklmnopqrstuvwxyz0123456789ab");
  ServiceKeys keys(store, [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  DefaultModelsOnce defaults(std::nullopt);
  ConfigManager manager(file, keys, defaults);
  if (!manager.load()) state.SkipWithError("first load failed");
  for (auto _ : state) {
    auto config = manager.load();
    benchmark::DoNotOptimize(config);
  }
}
BENCHMARK(BM_CachedConfigLoad);

}  // namespace
}  // namespace quor

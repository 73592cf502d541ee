// get_promo: the promotions of one page place. The download, cache and
// selection rules live in promo/promo.h; this body only decides whether
// promotions are shown at all and where the cache file lies.

#include <chrono>
#include <utility>

#include "commands/net_commands.h"
#include "core/json_record.h"

namespace quor::commands {

Result<Json> get_promo(const NetworkContext& cx, std::string_view placement) {
  // A build without the maker's site shows no promotions and asks no one.
  if (cx.options.promo_origin.empty()) return Json::array();
  auto config = cx.deps.config.load();
  if (!config) return fail(config.error().what());
  // Supporters see no promotions; nothing is fetched for them either.
  if (config->is_supporter) return Json::array();
  auto dir = cx.deps.app_data_dir ? cx.deps.app_data_dir() : Result<std::filesystem::path>(fail("no data folder"));
  if (!dir) return Json::array();

  promo::PromoRequest request;
  request.placement = std::string(placement);
  request.ui_language = config->ui_language;
  request.cache_path = *dir / std::string(promo::kCacheFileName);
  request.source.origin = cx.options.promo_origin;
  request.source.fetch.timeout = cx.options.timeouts.promo_fetch;
  request.source.fetch.cancel = cx.deps.shutdown;
  request.client_options = cx.deps.http;
  request.now = [now = cx.deps.now] {
    return static_cast<std::int64_t>(std::chrono::floor<std::chrono::seconds>(now().time_since_epoch()).count());
  };
  json::OrderedValue views = promo::promo_items_for(request);
  return json::to_plain(views);
}

}  // namespace quor::commands

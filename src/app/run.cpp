#include "app/run.h"

#include <cstdlib>

#include "core/log.h"
#include "core/panic.h"
#include "core/paths.h"

namespace quor {

namespace {
void init_logging() {
  log::Options options;
  if (const char* env = std::getenv("SPDLOG_LEVEL")) options.env_directives = log::parse_directives(env);
  // The data folder holds transcripts: create it private before the log
  // folder inside it would create it with the default mode.
  if (auto dir = app_data_dir(); dir && create_private_dir(*dir)) options.log_dir = (*dir / "logs").string();
  log::init(options);
}
}  // namespace

int run(int, char**) {
  init_logging();
  install_panic_handler();
  log::info("quor_varnu::app", "Quor-Varnu started");
  return 0;
}

}  // namespace quor

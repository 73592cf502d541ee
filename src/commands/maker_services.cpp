// The maker's hosts are build settings: CMake passes QUOR_PROMO_HOST and
// QUOR_FEEDBACK_HOST to this file alone (empty when not configured), so
// changing them rebuilds nothing else.

#include <string>

#include "commands/net_commands.h"

#ifndef QUOR_PROMO_HOST
#define QUOR_PROMO_HOST ""
#endif
#ifndef QUOR_FEEDBACK_HOST
#define QUOR_FEEDBACK_HOST ""
#endif

namespace quor::commands {

MakerServices configured_maker_services() {
  const std::string promo_host = QUOR_PROMO_HOST;
  const std::string feedback_host = QUOR_FEEDBACK_HOST;
  MakerServices services;
  if (!promo_host.empty()) services.promo_origin = "https://" + promo_host;
  if (!feedback_host.empty()) services.feedback_endpoint = "https://" + feedback_host + "/feedback";
  return services;
}

}  // namespace quor::commands

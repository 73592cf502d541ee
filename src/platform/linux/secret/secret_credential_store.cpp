/*
 * Turns each store operation into one synchronous libsecret call inside a lambda, which
 * BoundedCalls runs on a worker while the caller waits. The lambdas own copies of their string
 * arguments, because a call that has timed out can still be running after its caller has returned
 * and the string_views have lost their text. Inside a lambda a GError becomes an Error with a
 * common prefix. Outside, open, set and remove drop the bool that only served as a result type for
 * run(), while get hands its optional on. An item is found by its service and entry attributes, so
 * get, set and remove must name them alike.
 */
#include "platform/linux/secret/secret_credential_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "platform/linux/gtk/gobject_ptr.h"
#include "platform/linux/secret/bounded_call.h"

namespace quor::platform {
namespace {

const SecretSchema* schema() {
  // Static, so that calls on different workers share one schema, built once. SECRET_SCHEMA_NONE
  // makes libsecret match the schema name as well as the attributes: items stored under another
  // name would no longer be found.
  static const SecretSchema kSchema = {"red.ororodav.odurode.ServiceKey",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

using ErrorPtr = gtk::GErrorPtr;

// A password from libsecret must go back through secret_password_free, which also wipes the
// memory, so plain g_free will not do.
struct PasswordFree {
  void operator()(gchar* p) const { secret_password_free(p); }
};
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

// Copies the message, so the caller's ErrorPtr may free `e` afterwards. A null `e` is allowed, for
// a call that failed without giving a reason.
Error secret_error(GError* e) {
  return Error(fmt::format("Secret Service: {}", e ? e->message : "unknown error"));
}

}  // namespace

SecretCredentialStore::SecretCredentialStore(std::chrono::milliseconds timeout)
    : timeout_(timeout), calls_(std::make_unique<BoundedCalls>()) {}

// Defined here, where BoundedCalls is a complete type, as the unique_ptr needs that to delete it.
SecretCredentialStore::~SecretCredentialStore() = default;

// Cannot be undone: BoundedCalls stays closed, so later work needs a new store.
void SecretCredentialStore::cancel_pending() {
  calls_->cancel_all();
}

// Checks only that the service can be reached. Both names are ignored and no item is read, so
// success does not say that the entry exists.
Status SecretCredentialStore::open(std::string_view, std::string_view) {
  auto r = calls_->run<bool>(
      [](GCancellable* cancel) -> Result<bool> {
        GError* raw = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, cancel, &raw);
        ErrorPtr error(raw);
        if (!service) return fail(secret_error(error.get()));
        g_object_unref(service);
        return true;
      },
      timeout_, "Secret Service connection");
  if (!r) return fail(r.error());
  return {};
}

Result<std::optional<std::string>> SecretCredentialStore::get(std::string_view service, std::string_view entry) {
  return calls_->run<std::optional<std::string>>(
      [service = std::string(service),
       entry = std::string(entry)](GCancellable* cancel) -> Result<std::optional<std::string>> {
        GError* raw = nullptr;
        PasswordPtr secret(secret_password_lookup_sync(schema(), cancel, &raw, "service", service.c_str(), "entry",
                                                       entry.c_str(), nullptr));
        // `raw` is taken over only after the call has filled it; wrapped earlier, the pointer
        // would hold null and the error would leak.
        ErrorPtr error(raw);
        // The error is tested before the null secret, since both a failure and a missing item give
        // null. Only the missing item becomes an empty optional.
        if (error) return fail(secret_error(error.get()));
        if (!secret) return std::optional<std::string>();
        return std::optional<std::string>(std::string(secret.get()));
      },
      timeout_, "Secret Service lookup");
}

Status SecretCredentialStore::set(std::string_view service, std::string_view entry, std::string_view secret) {
  auto r = calls_->run<bool>(
      [service = std::string(service), entry = std::string(entry),
       secret = std::string(secret)](GCancellable* cancel) -> Result<bool> {
        GError* raw = nullptr;
        // The label is for people who browse the keyring; lookups go by the attributes. Storing
        // again under the same attributes replaces the item.
        std::string label = fmt::format("Quor Dive: {}", entry);
        gboolean ok =
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), cancel, &raw,
                                       "service", service.c_str(), "entry", entry.c_str(), nullptr);
        ErrorPtr error(raw);
        if (!ok || error) return fail(secret_error(error.get()));
        return true;
      },
      timeout_, "Secret Service store");
  if (!r) return fail(r.error());
  return {};
}

Status SecretCredentialStore::remove(std::string_view service, std::string_view entry) {
  auto r = calls_->run<bool>(
      [service = std::string(service), entry = std::string(entry)](GCancellable* cancel) -> Result<bool> {
        GError* raw = nullptr;
        // FALSE without an error: there was no such item, which is success.
        secret_password_clear_sync(schema(), cancel, &raw, "service", service.c_str(), "entry", entry.c_str(), nullptr);
        ErrorPtr error(raw);
        // The error alone decides, so removing the same entry twice succeeds both times.
        if (error) return fail(secret_error(error.get()));
        return true;
      },
      timeout_, "Secret Service delete");
  if (!r) return fail(r.error());
  return {};
}

}  // namespace quor::platform

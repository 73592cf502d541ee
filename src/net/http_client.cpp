/*
 * Turns a Request into a configured curl easy handle on the calling thread, lets one worker thread
 * drive it, and rebuilds the outcome as a Response or an Error. prepare() checks the request and
 * builds a Transfer, submit() queues it, and run() adds it to the multi handle, where on_header
 * and on_body fill it until finish() marks it done. Meanwhile send_streaming() waits on the
 * Transfer's condition variable, drains its chunks and decides how the call ends. Locks nest one
 * way: a Worker's mu_ may be held while a Transfer's mu is taken, so abort() must be called with
 * the Transfer's mu released.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/json_record.h"
#include "core/log.h"
#include "net/status.h"
#include "net/text.h"

namespace quor::net {

namespace {

constexpr std::string_view kLog = "quor_varnu::net";

// unique_ptr skips its deleter for a null pointer, so a curl handle that could not be created
// needs no special case on clean-up.
struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ShareDeleter {
  void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SharePtr = std::unique_ptr<CURLSH, ShareDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;

void curl_global_once() {
  // curl_global_init is not thread-safe in every build; run it exactly once.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Tab passes because HTTP allows it inside a header value. CR and LF are caught, since they would
// end the header line and start another. Bytes from 0x80 up pass, so UTF-8 values are accepted.
bool is_control(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7F;
}

// Accepts 0x21 to 0x7E without the colon, so "X-Key" passes while "X Key" and an empty name fail.
// The cast matters where char is signed: a UTF-8 byte would otherwise compare as a negative
// number.
bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c > 0x20 && c < 0x7F && c != ':';
  });
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, hence the casts to unsigned
           // char.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// One request in flight. The caller fills the set-up part and hands the
// transfer to the worker; from then on curl (on the worker thread) owns the
// easy handle until `done`, and the two sides meet only under `mu`.
struct Transfer {
  std::string url;
  std::optional<std::string> body;  // CURLOPT_POSTFIELDS points into it
  MimePtr mime;
  SlistPtr header_list;
  // Text that curl writes about a failure. It starts as an empty string, which send_streaming()
  // reads as "no detail given" and replaces with curl's general text for the result code.
  std::array<char, CURL_ERROR_SIZE> errbuf{};
  Headers headers;  // worker only until `done`

  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::string> chunks;
  int status = 0;  // set with the first chunk and at the end
  bool done = false;
  bool aborted = false;  // removed by abort(), not finished by curl
  CURLcode result = CURLE_OK;

  EasyPtr easy;  // last: destroyed first, before the mime and lists it uses
};

// Runs on the transfer thread inside curl_multi_perform. The data is copied because curl's buffer
// is valid only during the call.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  long code = 0;
  curl_easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &code);
  {
    std::lock_guard lock(t->mu);
    // The status travels with the chunk under the same lock, so the waiting caller already knows
    // whether this is a 2xx body when it decides between the sink and Response::body.
    t->status = static_cast<int>(code);
    t->chunks.emplace_back(data, n);
  }
  t->cv.notify_one();
  // Any other count would make curl fail the transfer with a write error.
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t->headers.clear();  // a new answer (after a redirect or 100 Continue)
    return n;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    t->headers.emplace_back(std::string(trim_ascii(line.substr(0, colon))),
                            std::string(trim_ascii(line.substr(colon + 1))));
  }
  return n;
}

std::string_view method_name(Method m) {
  switch (m) {
    case Method::get: return "GET";
    case Method::post: return "POST";
    case Method::head: return "HEAD";
  }
  return "?";
}

// Where a request went, as its error texts name it: the host, with the port
// when the URL gives one ("api.groq.com", "127.0.0.1:8080"); the URL itself
// when it has no host.
std::string destination(const std::string& url) {
  struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
  };
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  // CURLU_NON_SUPPORT_SCHEME lets URLs with a scheme curl cannot transfer be parsed too, so the
  // error text for such a request can still name its host.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return url;
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host || !*host) {
    curl_free(host);
    return url;
  }
  std::string out(host);
  curl_free(host);
  char* port = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK && port) out += fmt::format(":{}", port);
  curl_free(port);
  return out;
}

// A request that got no answer. The text gives the reason first and the host
// after it ("Couldn't connect to server (api.groq.com)"), so that a short
// view of it, such as the capsule's two lines, still says why; the log line
// keeps the whole URL and curl's own detail. Cancelling is the user's doing
// and logs at debug only.
Error transport_error(ErrorKind kind, const Request& request, std::string_view reason, std::string_view detail) {
  if (kind == ErrorKind::Cancelled)
    log::debug(kLog, "{} {} {}", method_name(request.method()), request.url(), detail);
  else
    log::warn(kLog, "{} {} failed: {}", method_name(request.method()), request.url(), detail);
  return Error(kind, fmt::format("{} ({})", reason, destination(request.url())));
}

}  // namespace

// ---------------------------------------------------------------- Request

Request& Request::header(std::string name, std::string value) {
  // Appends without looking for an earlier header of that name, so two calls with one name hand
  // both lines to curl. Nothing is checked here: prepare() refuses bad names and values when the
  // request is sent.
  headers_.emplace_back(std::move(name), std::move(value));
  return *this;
}

Request& Request::bearer_auth(std::string_view key) {
  return header("Authorization", fmt::format("Bearer {}", key));
}

Request& Request::json(const nlohmann::json& body) {
  return this->body(quor::json::to_text(body), "application/json");
}

Request& Request::body(std::string bytes, std::string content_type) {
  // Drops an earlier Content-Type in any spelling of case, so that calling body() or json() again
  // leaves exactly one.
  std::erase_if(headers_, [](const auto& h) { return iequals(h.first, "Content-Type"); });
  header("Content-Type", std::move(content_type));
  body_ = std::move(bytes);
  parts_.clear();
  return *this;
}

Request& Request::multipart(std::vector<FormPart> parts) {
  // Raw body and parts exclude each other: the later of body() and multipart() wins. An empty list
  // makes prepare() send an empty raw body. For GET and HEAD, prepare() uses neither.
  parts_ = std::move(parts);
  body_.reset();
  return *this;
}

Request& Request::timeout(std::chrono::milliseconds limit) {
  timeout_ = limit;
  return *this;
}

Request& Request::cancel_token(CancelToken token) {
  cancel_ = std::move(token);
  return *this;
}

// ---------------------------------------------------------------- Response

std::string Response::status_text() const {
  return net::status_text(status);
}

// The view points into this Response's headers, so it must not outlive them or be kept across a
// change to them.
std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return std::string_view(v);
  return std::nullopt;
}

// Walks the Content-Type parameters separated by semicolons. For 'text/html; charset="utf-8"' the
// first piece has no equals sign and is skipped, and the second yields utf-8 without its quotes.
// If charset occurs twice, the last one counts.
std::string Response::text() const {
  std::string charset;
  if (auto ct = header("Content-Type")) {
    std::string_view rest = *ct;
    while (!rest.empty()) {
      const auto semi = rest.find(';');
      std::string_view param = trim_ascii(rest.substr(0, semi));
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      const auto eq = param.find('=');
      if (eq == std::string_view::npos || !iequals(trim_ascii(param.substr(0, eq)), "charset")) continue;
      std::string_view value = trim_ascii(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      charset = value;
    }
  }
  return decode_charset(body, charset);
}

Result<nlohmann::json> Response::json() const {
  try {
    return nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return fail(fmt::format("error decoding response body: {}", e.what()));
  }
}

// ---------------------------------------------------------------- Worker

class HttpClient::Worker {
 public:
  explicit Worker(ClientOptions options) : options_(std::move(options)) {
    curl_global_once();
    multi_.reset(curl_multi_init());
    share_.reset(curl_share_init());
    if (!multi_ || !share_) {
      log::error(kLog, "could not create the HTTP transfer handles");
    } else {
      curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 32L);
      curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &Worker::lock_share);
      curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &Worker::unlock_share);
      // The lock callbacks get this address back, so the Worker must stay where it was built;
      // HttpClient holds it by unique_ptr.
      curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
      curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
      curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "quor-http");
      run();
    });
  }

  ~Worker() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
    }
    // The two wake-ups serve the two ways run() can be waiting: stop_cv_ when the curl handles
    // could not be created, curl_multi_wakeup when the thread sits in curl_multi_poll. join()
    // returns only after run() has ended every transfer it still held.
    stop_cv_.notify_all();
    if (multi_) curl_multi_wakeup(multi_.get());
    thread_.join();
  }

  [[nodiscard]] bool usable() const { return multi_ && share_; }
  CURLSH* share() const { return share_.get(); }
  const ClientOptions& options() const { return options_; }

  void submit(std::shared_ptr<Transfer> t) {
    {
      std::lock_guard lock(mu_);
      // Once the thread is stopping, nobody would pick up the list again, so the transfer is
      // answered here; otherwise its caller would wait for ever.
      if (stopping_) {
        finish_locked_out(*t);
        return;
      }
      adds_.push_back(std::move(t));
    }
    curl_multi_wakeup(multi_.get());
  }

  // Stops a transfer; harmless when it has already finished. Never blocks
  // for long: it only queues the request for the transfer thread.
  void abort(std::shared_ptr<Transfer> t) {
    {
      std::lock_guard lock(mu_);
      aborts_.push_back(std::move(t));
    }
    curl_multi_wakeup(multi_.get());
  }

 private:
  // Needed because callers' threads attach easy handles to the share in prepare() and may clean
  // them up, while the transfer thread uses the same share. Each kind of data maps to one mutex by
  // its number modulo 8, and unlock_share must compute the same index.
  static void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Worker*>(user)->share_locks_[static_cast<size_t>(data) % kShareLocks].lock();
  }
  static void unlock_share(CURL*, curl_lock_data data, void* user) {
    static_cast<Worker*>(user)->share_locks_[static_cast<size_t>(data) % kShareLocks].unlock();
  }

  // The one place that sets `done`. With `aborted` set, the status stays as the last chunk left
  // it, which is what a call stopped by its own sink then reports.
  static void finish(Transfer& t, CURLcode result, bool aborted) {
    long code = 0;
    if (!aborted) curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &code);
    {
      std::lock_guard lock(t.mu);
      if (!aborted) t.status = static_cast<int>(code);
      t.result = result;
      t.aborted = aborted;
      t.done = true;
    }
    // The caller may wake and let go of the transfer as soon as the lock is released. The
    // reference stays valid because whoever calls finish() still holds a shared_ptr to it.
    t.cv.notify_all();
  }
  static void finish_locked_out(Transfer& t) { finish(t, CURLE_FAILED_INIT, true); }

  void run() {
    if (!usable()) {
      // Nothing can run; answer every submission at once.
      std::unique_lock lock(mu_);
      stop_cv_.wait(lock, [&] { return stopping_; });
      return;
    }
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> adds, aborts;
      {
        std::lock_guard lock(mu_);
        // Checked before the swaps, so on leaving the loop the queued transfers are still in
        // adds_, where the shut-down code below finds them.
        if (stopping_) break;
        adds.swap(adds_);
        aborts.swap(aborts_);
      }
      // Additions go before aborts: a transfer submitted and aborted between two rounds is then
      // found in active_ and stopped. In the other order the abort would be dropped as already
      // finished and the transfer would run on.
      for (auto& t : adds) {
        const CURLMcode rc = curl_multi_add_handle(multi_.get(), t->easy.get());
        if (rc != CURLM_OK) {
          // curl writes no error text for a handle that never started, so the reason is put in by
          // hand. Passing aborted as false sends the caller down the ordinary error path, which
          // reads it.
          std::snprintf(t->errbuf.data(), t->errbuf.size(), "%s", curl_multi_strerror(rc));
          finish(*t, CURLE_FAILED_INIT, false);
          continue;
        }
        active_.emplace(t->easy.get(), t);
      }
      for (auto& t : aborts) {
        // The queued shared_ptr keeps the easy handle alive, so its address cannot meanwhile
        // belong to another transfer and the lookup cannot hit the wrong one.
        auto it = active_.find(t->easy.get());
        if (it == active_.end()) continue;  // already finished
        curl_multi_remove_handle(multi_.get(), it->first);
        finish(*it->second, CURLE_ABORTED_BY_CALLBACK, true);
        active_.erase(it);
      }
      int running = 0;
      curl_multi_perform(multi_.get(), &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        // Both values are copied out first because curl_multi_remove_handle invalidates the memory
        // msg points to.
        CURL* easy = msg->easy_handle;
        const CURLcode result = msg->data.result;
        auto it = active_.find(easy);
        // The handle leaves the multi before finish() and erase(), since the last shared_ptr may
        // go soon after and clean up the easy handle, which must not happen while it is still
        // attached.
        curl_multi_remove_handle(multi_.get(), easy);
        if (it == active_.end()) continue;
        finish(*it->second, result, false);
        active_.erase(it);
      }
      wait_for_work();
    }
    // Shutting down: whatever is still in flight ends as aborted.
    for (auto& [easy, t] : active_) {
      curl_multi_remove_handle(multi_.get(), easy);
      finish(*t, CURLE_ABORTED_BY_CALLBACK, true);
    }
    active_.clear();
    std::lock_guard lock(mu_);
    for (auto& t : adds_) finish(*t, CURLE_ABORTED_BY_CALLBACK, true);
    adds_.clear();
  }

  // Sleeps until a transfer's socket is ready, curl's next timer is due, or
  // curl_multi_wakeup() runs (a new transfer, an abort, shut-down; a wake-up
  // given before the wait is kept, so none is lost). With nothing in flight
  // and no timer asked for, nothing wakes the thread: an idle client costs
  // no wake-ups.
  void wait_for_work() {
    long timer_ms = -1;
    curl_multi_timeout(multi_.get(), &timer_ms);
    // curl gives -1 for "no timer", which becomes 2147483647 ms, about 24.8 days. A due time of
    // 250 stays 250, and 0 makes the poll return at once. The clamp keeps a large long from
    // overflowing the int.
    const int limit = timer_ms < 0 ? std::numeric_limits<int>::max()
                                   : static_cast<int>(std::min<long>(timer_ms, std::numeric_limits<int>::max()));
    curl_multi_poll(multi_.get(), nullptr, 0, limit, nullptr);
  }

  static constexpr size_t kShareLocks = 8;

  ClientOptions options_;
  MultiPtr multi_;
  SharePtr share_;
  std::array<std::mutex, kShareLocks> share_locks_;

  std::mutex mu_;  // guards the hand-over lists and stopping_
  std::condition_variable stop_cv_;
  std::vector<std::shared_ptr<Transfer>> adds_;
  std::vector<std::shared_ptr<Transfer>> aborts_;
  bool stopping_ = false;

  // Keyed by easy handle because that is what curl's messages name. Its shared_ptr keeps a running
  // transfer, and so the buffers curl points into, alive even if no one else holds it.
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;  // transfer thread only
  std::thread thread_;
};

// ---------------------------------------------------------------- HttpClient

namespace {

// Runs on the caller's thread and touches no multi handle, so a refused request never reaches the
// worker. The callbacks get a raw pointer to the Transfer, which is why it lives on the heap and
// is never moved.
Result<std::shared_ptr<Transfer>> prepare(const Request& req, const ClientOptions& options, CURLSH* share) {
  for (const auto& [name, value] : req.headers()) {
    if (!valid_header_name(name)) return fail(fmt::format("invalid HTTP header name '{}'; request not sent", name));
    // The value is not quoted: it may be a key.
    if (std::any_of(value.begin(), value.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); }))
      return fail(fmt::format("HTTP header '{}' contains a control character; request not sent", name));
  }
  if (std::any_of(req.url().begin(), req.url().end(),
                  [](char c) { return is_control(static_cast<unsigned char>(c)) || c == ' '; }))
    return fail("URL contains a blank or a control character; request not sent");

  auto t = std::make_shared<Transfer>();
  t->url = req.url();
  t->easy.reset(curl_easy_init());
  if (!t->easy) return fail("could not create an HTTP request");
  CURL* h = t->easy.get();

  curl_easy_setopt(h, CURLOPT_URL, t->url.c_str());
  // Keeps curl from using signals for its time-outs, which would not work in a program with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file->c_str());
  curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->errbuf.data());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, t.get());
  // curl reads 0 as "no time-out", so a limit of 0 or less is raised to 1 ms and expires almost at
  // once instead of never.
  if (req.timeout())
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, req.timeout()->count())));

  switch (req.method()) {
    case Method::get: curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); break;
    case Method::head: curl_easy_setopt(h, CURLOPT_NOBODY, 1L); break;
    case Method::post:
      if (!req.parts().empty()) {
        t->mime.reset(curl_mime_init(h));
        for (const auto& p : req.parts()) {
          curl_mimepart* part = curl_mime_addpart(t->mime.get());
          curl_mime_name(part, p.name.c_str());
          // curl copies the part's bytes here, so the Request need not outlive the transfer. The
          // explicit size lets the data contain zero bytes.
          curl_mime_data(part, p.data.data(), p.data.size());
          if (p.file_name) curl_mime_filename(part, p.file_name->c_str());
          if (p.content_type) curl_mime_type(part, p.content_type->c_str());
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, t->mime.get());
      } else {
        t->body = req.body_bytes().value_or(std::string());
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // With the size given, curl does not look for a terminating zero, so binary bodies go out
        // whole. An empty body still gives a non-null pointer and size 0, which sends an empty
        // POST instead of asking the read callback for data.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, t->body->data());
      }
      break;
  }

  curl_slist* list = nullptr;
  auto append = [&](const std::string& line) -> bool {
    // On failure curl_slist_append returns null and leaves the old list intact, so `list` keeps
    // its value and is still freed through header_list.
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  };
  bool ok = true;
  // "Name;" is curl's notation for a header with an empty value; "Name:" would instead remove the
  // header. Once one append fails, `ok` skips the rest.
  for (const auto& [name, value] : req.headers())
    ok = ok && append(value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value));
  // Bodies go out at once: waiting for "100 Continue" costs a round trip.
  ok = ok && append("Expect:");
  t->header_list.reset(list);
  if (!ok) return fail("out of memory building HTTP headers");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->header_list.get());
  return t;
}

}  // namespace

HttpClient::HttpClient(ClientOptions options) : worker_(std::make_unique<Worker>(std::move(options))) {}
HttpClient::~HttpClient() = default;

Result<Response> HttpClient::send(const Request& request) {
  // An empty sink makes send_streaming() collect a 2xx body in Response::body, without a size
  // limit.
  return send_streaming(request, nullptr);
}

Result<Response> HttpClient::send_streaming(const Request& request, const ChunkSink& sink) {
  if (!worker_->usable()) return fail("HTTP client is not available");
  auto prepared = prepare(request, worker_->options(), worker_->share());
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  std::shared_ptr<Transfer> t = std::move(*prepared);
  const auto& token = request.cancel();
  if (token && token->is_cancelled())
    return fail(transport_error(ErrorKind::Cancelled, request, "Request cancelled", "cancelled before sending"));

  log::debug(kLog, "{} {}", method_name(request.method()), request.url());
  worker_->submit(t);
  CancelRegistration registration;
  // Registered after submit(), so that the abort can never be queued ahead of the transfer it is
  // meant for. The callback shares ownership of the transfer but holds the worker only by plain
  // pointer, so the client must outlive the call.
  if (token) registration = token->on_cancel([w = worker_.get(), t] { w->abort(t); });

  Response response;
  bool stopped = false;  // the sink asked to stop
  std::unique_lock lock(t->mu);
  for (;;) {
    t->cv.wait(lock, [&] { return !t->chunks.empty() || t->done; });
    std::deque<std::string> chunks;
    chunks.swap(t->chunks);
    const int status = t->status;
    const bool done = t->done;
    // The lock is released while chunks are handled: the sink may be slow, on_body needs the lock
    // to queue more, and abort() takes the worker's mu_, which must not be requested while holding
    // this one.
    lock.unlock();
    const bool success = status >= 200 && status <= 299;
    const bool stream = sink && success;
    for (auto& chunk : chunks) {
      if (stopped) break;
      if (stream) {
        if (!sink(chunk)) {
          // Stopping does not leave the loop. Later chunks are dropped, but the call waits for
          // `done`, after which the transfer thread no longer writes to the status or headers read
          // below.
          stopped = true;
          worker_->abort(t);
        }
      } else if (!success && chunk.size() > kErrorBodyMaxBytes - response.body.size()) {
        // The stored body never exceeds the limit, so the subtraction cannot wrap. With 61440
        // bytes held and a chunk of 8192, 4096 fit: they are appended and the transfer is aborted.
        // A chunk that fits exactly is stored whole, and only a further one stops the reading.
        response.body.append(chunk, 0, kErrorBodyMaxBytes - response.body.size());
        stopped = true;
        worker_->abort(t);
      } else {
        response.body += chunk;
      }
    }
    lock.lock();
    // `done` is the value read together with the swap. Chunks are queued before finish() runs, so
    // if it was true then, nothing can follow.
    if (done && t->chunks.empty()) break;
  }
  lock.unlock();
  registration = CancelRegistration();

  response.status = t->status;
  response.headers = std::move(t->headers);
  if (t->aborted) {
    // An abort has three possible causes, tested in this order: the call stopped itself, which
    // counts as success with what was read; the token was cancelled; or the worker was shutting
    // down.
    if (stopped) return response;
    if (token && token->is_cancelled())
      return fail(transport_error(ErrorKind::Cancelled, request, "Request cancelled", "cancelled"));
    return fail(transport_error(ErrorKind::Other, request, "Request stopped: the client shut down",
                                "stopped: the client shut down"));
  }
  if (t->result == CURLE_OK) return response;
  const char* reason = curl_easy_strerror(t->result);
  const std::string detail = t->errbuf[0] ? std::string(t->errbuf.data()) : reason;
  if (t->result == CURLE_OPERATION_TIMEDOUT)
    return fail(transport_error(ErrorKind::Timeout, request, "Request timed out", detail));
  return fail(transport_error(ErrorKind::Other, request, reason, detail));
}

}  // namespace quor::net

/*
 * Exchanges text with other programs through one thread, the sole user of the X connection once it
 * runs. A public call queues a job under the mutex, wakes the thread through an event descriptor
 * and blocks on a result slot until the job has run or time is up. The thread alternates between X
 * events and jobs. A job that waits for another program's events keeps dispatching unrelated ones,
 * so paste requests are also served during a read.
 */
#include "platform/linux/clipboard/x11_clipboard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <xcb/xcb.h>

#include "core/unique_handle.h"

namespace quor::platform::clipboard {

namespace {

using Clock = std::chrono::steady_clock;
// Allowed for each wait on the owning program; a second target or a further INCR piece starts it
// anew.
constexpr std::chrono::milliseconds kOwnerTimeout{1000};
constexpr std::chrono::milliseconds kRequestTimeout{5000};

// xcb hands out events and replies allocated with malloc.
using EventPtr = UniqueCPtr<xcb_generic_event_t>;
using XcbConnection = UniqueCPtr<xcb_connection_t, xcb_disconnect>;

}  // namespace

// conn, window, the atoms and owned carry no lock: create() does the setup before the thread
// starts, and from then on only that thread uses them. mu guards just jobs and stopping.
struct X11Clipboard::Impl {
  // Released after the owner thread was joined (members go in reverse
  // order; the destructor joins first).
  XcbConnection connection;
  xcb_connection_t* conn = nullptr;  // connection.get(), for brevity
  UniqueFd wake;
  xcb_window_t window = 0;
  xcb_atom_t clipboard = 0, utf8 = 0, targets = 0, text = 0, string = 0, plain_utf8 = 0, plain = 0, incr = 0,
             property = 0;

  // Owner-thread state.
  std::optional<std::string> owned;

  // Requests from other threads.
  std::mutex mu;
  std::deque<std::function<void()>> jobs;
  bool stopping = false;
  std::thread thread;

  xcb_atom_t atom(const char* name) {
    UniqueCPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mu);
      jobs.push_back(std::move(job));
    }
    // Written after the job is queued. The thread reads the descriptor first and takes the queue
    // afterwards, so a job arriving just before it sleeps still ends the poll.
    std::uint64_t one = 1;
    (void)!::write(wake.get(), &one, sizeof one);
  }

  // Runs `fn` on the owner thread and waits for its result.
  template <class R>
  R call(std::function<R()> fn, R on_timeout) {
    struct Slot {
      std::mutex mu;
      std::condition_variable cv;
      std::optional<R> value;
    };
    // Shared between caller and job, because a caller that times out leaves while its job may
    // still be queued or running; the late result then lands in a slot nobody reads. The owner
    // thread must not use call(): it would wait for a job only it can run.
    auto slot = std::make_shared<Slot>();
    post([slot, fn] {
      R r = fn();
      std::lock_guard lock(slot->mu);
      slot->value.emplace(std::move(r));
      slot->cv.notify_all();
    });
    std::unique_lock lock(slot->mu);
    if (!slot->cv.wait_for(lock, kRequestTimeout, [&] { return slot->value.has_value(); })) return on_timeout;
    return std::move(*slot->value);
  }

  // Waits for the next event, at most until `deadline`.
  EventPtr next_event(Clock::time_point deadline) {
    for (;;) {
      // xcb's own queue comes first: events read along with an earlier reply sit there and no
      // longer make the descriptor readable.
      if (auto* ev = xcb_poll_for_event(conn)) return EventPtr(ev);
      if (xcb_connection_has_error(conn)) return nullptr;
      // Whole milliseconds, rounded down: with 0.7 ms left this is 0 and the wait ends.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return nullptr;
      pollfd fd{xcb_get_file_descriptor(conn), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(left));
    }
  }

  void serve(const xcb_selection_request_event_t& req) {
    // Older requestors may name no property; by convention the target's atom then serves as one.
    xcb_atom_t prop = req.property == XCB_ATOM_NONE ? req.target : req.property;
    bool ok = false;
    if (owned && req.selection == clipboard) {
      if (req.target == targets) {
        xcb_atom_t list[] = {targets, utf8, plain_utf8, text, string, plain};
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, req.requestor, prop, XCB_ATOM_ATOM, 32, 6, list);
        ok = true;
      } else if (req.target == utf8 || req.target == text || req.target == string || req.target == plain_utf8 ||
                 req.target == plain) {
        // Larger than one request can carry: refused rather than cut short.
        std::size_t max_bytes = static_cast<std::size_t>(xcb_get_maximum_request_length(conn)) * 4 - 64;
        // The server's limit counts 4-byte units, and 64 bytes are kept back for the request's
        // header: 65535 units give 65535 * 4 - 64 = 262076 bytes of text.
        if (owned->size() <= max_bytes) {
          xcb_atom_t type = req.target == string ? string : utf8;
          xcb_change_property(conn, XCB_PROP_MODE_REPLACE, req.requestor, prop, type, 8,
                              static_cast<uint32_t>(owned->size()), owned->data());
          ok = true;
        }
      }
    }
    // A refusal is answered too, with no property, so the requestor need not wait in vain. On
    // success the property is already written, since the requestor reads it on this event.
    xcb_selection_notify_event_t note{};
    note.response_type = XCB_SELECTION_NOTIFY;
    note.time = req.time;
    note.requestor = req.requestor;
    note.selection = req.selection;
    note.target = req.target;
    note.property = ok ? prop : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    xcb_send_event(conn, 0, req.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&note));
    xcb_flush(conn);
  }

  // Handles an event that is not part of a transfer we wait for.
  void dispatch(xcb_generic_event_t* ev) {
    // The top bit marks events sent by a client, as an owner's SelectionNotify is: 31 arrives as
    // 159 and masks back to 31.
    switch (ev->response_type & 0x7f) {
      case XCB_SELECTION_REQUEST: serve(*reinterpret_cast<xcb_selection_request_event_t*>(ev)); break;
      case XCB_SELECTION_CLEAR:
        if (reinterpret_cast<xcb_selection_clear_event_t*>(ev)->selection == clipboard) owned.reset();
        break;
      default: break;  // errors of requests to vanished windows end up here
    }
  }

  quor::Status set(std::string text) {
    owned = std::move(text);
    xcb_set_selection_owner(conn, window, clipboard, XCB_CURRENT_TIME);
    // Claiming a selection has no reply of its own, so the outcome is learned by asking who owns
    // it now.
    if (!we_own_the_clipboard()) {
      owned.reset();
      return fail("another program holds the clipboard");
    }
    return {};
  }

  bool we_own_the_clipboard() {
    UniqueCPtr<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, clipboard), nullptr));
    return reply && reply->owner == window;
  }

  // Reads and deletes our property; nullopt when it is missing.
  std::optional<std::pair<xcb_atom_t, std::string>> take_property() {
    // Deleting on read also tells an INCR owner to send its next piece. The length counts 4-byte
    // units, so 0x1fffffff asks for up to 2147483644 bytes.
    UniqueCPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        conn, xcb_get_property(conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff), nullptr));
    if (!reply) return std::nullopt;
    std::string data(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    const xcb_atom_t type = reply->type;
    xcb_flush(conn);
    return std::pair{type, std::move(data)};
  }

  Result<std::string> get() {
    if (owned) {
      // The event that ends our ownership may still be unread, so the server is asked before our
      // copy is returned.
      if (we_own_the_clipboard()) return *owned;
      owned.reset();
    }
    // STRING is tried only when the owner refuses UTF8_STRING; silence ends the read without a
    // second attempt.
    for (xcb_atom_t target : {utf8, string}) {
      // Clears what an unfinished earlier transfer may have left in the property.
      xcb_delete_property(conn, window, property);
      xcb_convert_selection(conn, window, clipboard, target, property, XCB_CURRENT_TIME);
      // Requests are only buffered until flushed, and next_event() does not flush.
      xcb_flush(conn);
      auto deadline = Clock::now() + kOwnerTimeout;
      std::optional<bool> converted;
      while (!converted) {
        EventPtr ev = next_event(deadline);
        if (!ev) return fail("the clipboard owner did not answer");
        if ((ev->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
          auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(ev.get());
          if (n->selection == clipboard && n->requestor == window) converted = n->property != XCB_ATOM_NONE;
        } else {
          dispatch(ev.get());
        }
      }
      if (!*converted) continue;
      auto prop = take_property();
      if (!prop) return fail("the clipboard owner sent nothing");
      if (prop->first != incr) return std::move(prop->second);
      // INCR: the owner sends pieces, each after we deleted the last one;
      // an empty piece ends the transfer.
      std::string out;
      // Reading the INCR marker deleted it, which starts the transfer. Pieces of 4000, 4000 and
      // 500 bytes and then an empty one give 8500 bytes.
      for (;;) {
        auto piece_deadline = Clock::now() + kOwnerTimeout;
        EventPtr ev;
        for (;;) {
          ev = next_event(piece_deadline);
          if (!ev) return fail("the clipboard owner stopped sending");
          if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(ev.get());
            // Our own deletes raise this event as well, with the deleted state; taking one for a
            // piece would read an empty property and end the text early.
            if (p->window == window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE) break;
          } else {
            dispatch(ev.get());
          }
        }
        auto piece = take_property();
        if (!piece) return fail("the clipboard owner sent nothing");
        if (piece->second.empty()) return out;
        out += piece->second;
      }
    }
    return fail("the clipboard holds no text");
  }

  void loop() {
    int xfd = xcb_get_file_descriptor(conn);
    for (;;) {
      while (auto* ev = xcb_poll_for_event(conn)) {
        EventPtr owned_ev(ev);
        dispatch(ev);
      }
      std::deque<std::function<void()>> todo;
      {
        std::lock_guard lock(mu);
        if (stopping) return;
        todo.swap(jobs);
      }
      for (auto& job : todo) job();
      // While jobs wait for replies, incoming events move into xcb's queue, where poll() cannot
      // see them, so that queue is emptied again before sleeping.
      if (!todo.empty()) continue;
      if (xcb_connection_has_error(conn)) {
        ::poll(nullptr, 0, 100);  // nothing to serve any more; keep answering requests with errors
      }
      pollfd fds[2] = {{xfd, POLLIN, 0}, {wake.get(), POLLIN, 0}};
      ::poll(fds, 2, -1);
      if (fds[1].revents & POLLIN) {
        std::uint64_t v;
        (void)!::read(wake.get(), &v, sizeof v);
      }
    }
  }
};

X11Clipboard::X11Clipboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<X11Clipboard>> X11Clipboard::create() {
  auto impl = std::make_unique<Impl>();
  int screen_no = 0;
  impl->connection.reset(xcb_connect(nullptr, &screen_no));
  impl->conn = impl->connection.get();
  // xcb_connect() returns an object even on failure, so the error state has to be asked for.
  if (xcb_connection_has_error(impl->conn)) return fail("cannot open the X display");
  auto it = xcb_setup_roots_iterator(xcb_get_setup(impl->conn));
  // Steps to the display's default screen: ":0.1" gives 1, hence one step.
  for (int i = 0; i < screen_no; ++i) xcb_screen_next(&it);
  impl->window = xcb_generate_id(impl->conn);
  // Without this mask get() would not notice the pieces of an INCR transfer.
  uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(impl->conn, XCB_COPY_FROM_PARENT, impl->window, it.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, it.data->root_visual, XCB_CW_EVENT_MASK, &mask);
  impl->clipboard = impl->atom("CLIPBOARD");
  impl->utf8 = impl->atom("UTF8_STRING");
  impl->targets = impl->atom("TARGETS");
  impl->text = impl->atom("TEXT");
  impl->string = XCB_ATOM_STRING;
  impl->plain_utf8 = impl->atom("text/plain;charset=utf-8");
  impl->plain = impl->atom("text/plain");
  impl->incr = impl->atom("INCR");
  impl->property = impl->atom("QUOR_CLIPBOARD");
  impl->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!impl->wake) return fail("cannot create an event descriptor");
  xcb_flush(impl->conn);
  // Moving the unique_ptr leaves the Impl at its address, so the thread's pointer stays valid.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->loop(); });
  return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(impl)));
}

X11Clipboard::~X11Clipboard() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  std::uint64_t one = 1;
  (void)!::write(impl_->wake.get(), &one, sizeof one);
  impl_->thread.join();
  // The descriptor and the connection go with impl_, after the join.
}

Result<std::string> X11Clipboard::get_text() {
  return impl_->call<Result<std::string>>([this] { return impl_->get(); },
                                          fail("the clipboard did not answer in time"));
}

quor::Status X11Clipboard::set_text(std::string_view text) {
  // After a timeout the caller's view may be gone before the job runs, so the job carries its own
  // copy.
  std::string copy(text);
  return impl_->call<quor::Status>([this, copy]() mutable { return impl_->set(std::move(copy)); },
                                   fail("the clipboard did not answer in time"));
}

}  // namespace quor::platform::clipboard

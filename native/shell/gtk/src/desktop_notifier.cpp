/*
 * Shows notifications over D-Bus and keeps one slot per origin and tag, so that a newer text
 * replaces the one on screen. `show` fills the slot and either sends at once or parks the
 * notification in `next` while an earlier request is unanswered; `onShown` then records the
 * service's id and sends what was parked. `byId_` leads from that id back to the slot, which is
 * how `onSignal` finds the handler for a click and drops what the user closed. The cancellable
 * outlives the notifier through the requests that hold it.
 */
#include "desktop_notifier.hpp"

#include <memory>

#include "trellis/concat.hpp"

namespace trellis::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// What an answer from the service needs: whether the notifier is still there (its cancellable
// is cancelled as it goes), and for a Notify the slot it was for.
struct Pending {
  // Dangles once the notifier is destroyed, so callbacks must check `gone()` before they follow
  // it.
  DesktopNotifier* notifier;
  GObjectPtr<GCancellable> cancellable;
  std::string slot;
  bool gone() const { return g_cancellable_is_cancelled(cancellable.get()); }
};

// `text` as the service shows it as written: at most `limit` bytes, cut between characters, and
// escaped where the service would read markup in it.
std::string shownAsWritten(std::string_view text, std::size_t limit, bool markup) {
  if (text.size() > limit) {
    // Steps back over UTF-8 continuation bytes. With a limit of 256 and a three-byte character at
    // bytes 255 to 257, `text[256]` is a continuation byte and `text[255]` a lead byte, so 255
    // bytes are kept and the character is dropped whole.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  // D-Bus strings must be valid UTF-8, and a view need not end in a null, hence the explicit
  // length.
  const GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  if (!markup) return valid.get();
  // Escaping after the cut means no entity is split, but the result can exceed `limit`: `a<b`
  // becomes `a&lt;b`.
  const GCharPtr escaped(g_markup_escape_text(valid.get(), -1));
  return escaped.get();
}

}  // namespace

DesktopNotifier::DesktopNotifier() : cancellable_(adopt(g_cancellable_new())) {}

DesktopNotifier::~DesktopNotifier() {
  // Requests still under way get their callbacks later from the main loop. Each holds its own
  // reference to the cancellable, so it can still see the cancellation after this object is gone.
  g_cancellable_cancel(cancellable_.get());
  if (bus_) {
    if (actionSubscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), actionSubscription_);
    if (closedSubscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), closedSubscription_);
  }
}

// A failure leaves `bus_` empty, so the next `show` tries again.
bool DesktopNotifier::connect() {
  if (bus_) return true;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  bus_ = adopt(bus);
  // Only the service's own signals count: the bus daemon matches the well-known name against
  // the sender's unique name, so no other client can click a notification for the user.
  actionSubscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kService, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      onSignal, this, nullptr);
  closedSubscription_ = g_dbus_connection_signal_subscribe(
      bus_.get(), kService, kInterface, "NotificationClosed", kPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, onSignal, this, nullptr);
  return true;
}

void DesktopNotifier::askCapabilities() {
  // Tests whether an answer has come, not what it was: a stored `false` also ends the asking.
  if (markup_ || askingCapabilities_) return;
  askingCapabilities_ = true;
  g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         onCapabilities, new Pending{this, retain(cancellable_.get()), {}});
}

void DesktopNotifier::onCapabilities(GObject* bus, GAsyncResult* result, gpointer data) {
  // Takes back the `Pending` allocated for the request, so that every return below frees it.
  const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
  if (pending->gone()) return;
  DesktopNotifier& notifier = *pending->notifier;
  notifier.askingCapabilities_ = false;
  // No answer: asked again with the next notification, and texts stay escaped meanwhile.
  if (!reply) return;
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply.get(), "(as)", &capabilities);
  bool markup = false;
  const gchar* capability = nullptr;
  // `&s` borrows each string from `reply`, which must stay alive through the loop.
  while (g_variant_iter_next(capabilities, "&s", &capability)) {
    markup = markup || g_strcmp0(capability, "body-markup") == 0;
  }
  g_variant_iter_free(capabilities);
  notifier.markup_ = markup;
}

std::optional<DesktopNotifier::Shown> DesktopNotifier::show(Notification notification) {
  // A replacement has to pass the limiter just as a first showing does.
  if (!notification.origin.empty() && !limiter_.admit(notification.origin, LiveClock::now())) {
    return std::nullopt;
  }
  if (!connect()) return std::nullopt;
  askCapabilities();
  // An untagged notification gets a key of its own from the serial it is about to receive, such as
  // `#5` when `serial_` is 4. Tagged keys contain a line break, so the two kinds cannot collide.
  const std::string key = notification.tag.empty()
                              ? concat({"#", std::to_string(serial_ + 1)})
                              : concat({notification.origin, "\n", notification.tag});
  // Must come before the slot is created: a fresh slot is idle with serial 0, so `makeRoom` would
  // pick it as the oldest.
  if (!slots_.contains(key)) makeRoom();
  Slot& slot = slots_[key];
  slot.serial = ++serial_;
  slot.onAction = std::move(notification.onAction);
  // Showing again under the same tag overrides a withdrawal that is still waiting for its answer.
  slot.closeWhenAnswered = false;
  if (slot.asking) {
    // Only the latest is kept. If A, B and C come quickly under one tag, A is sent, C overwrites B
    // here, and once A's answer brings id 7, C is sent to replace 7.
    slot.next = std::move(notification);
  } else {
    send(key, slot, notification);
  }
  return Shown{key, slot.serial};
}

void DesktopNotifier::send(const std::string& key, Slot& slot, const Notification& notification) {
  // Until the capabilities are known, markup is assumed.
  const bool markup = markup_.value_or(true);
  const std::string summary = shownAsWritten(notification.summary, kMaxSummaryBytes, markup);
  const std::string body = shownAsWritten(notification.body, kMaxBodyBytes, markup);
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const auto& [action, label] : notification.actions) {
    g_variant_builder_add(&actions, "s", action.c_str());
    g_variant_builder_add(&actions, "s", label.c_str());
  }
  // The program is named after its desktop entry, which is how the desktop finds its icon and
  // name for the notification.
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (const char* program = g_get_prgname()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(program));
  }
  // An id of 0 asks for a new notification, any other replaces that one. The call consumes both
  // builders, and the final -1 leaves the display time to the service.
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", notification.appName.c_str(), slot.id, "",
                                       summary.c_str(), body.c_str(), &actions, &hints, -1);
  // Set before the call and cleared only in `onShown`. While it is set, `withdraw`, `makeRoom` and
  // `onSignal` leave the slot in the map, so the answer has somewhere to go.
  slot.asking = true;
  g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         onShown, new Pending{this, retain(cancellable_.get()), key});
}

void DesktopNotifier::onShown(GObject* bus, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Without an answer nothing was shown.
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
  if (pending->gone()) return;
  DesktopNotifier& notifier = *pending->notifier;
  const auto found = notifier.slots_.find(pending->slot);
  if (found == notifier.slots_.end()) return;
  Slot& slot = found->second;
  slot.asking = false;
  if (reply) {
    std::uint32_t id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    // The service may answer a replacement with a different id. If 7 becomes 9, the entry for 7
    // has to go, or it would still lead to this slot.
    if (slot.id != id) notifier.byId_.erase(slot.id);
    slot.id = id;
    notifier.byId_[id] = pending->slot;
  }
  // Withdrawn while the request was under way. Without a reply, `slot.id` may still be that of an
  // earlier notification under this tag, which is closed too.
  if (slot.closeWhenAnswered) {
    if (slot.id) notifier.close(slot.id);
  } else if (slot.next) {
    // Moved out and reset before sending, or the next answer would send it again.
    const Notification next = std::move(*slot.next);
    slot.next.reset();
    notifier.send(pending->slot, slot, next);
    return;
  } else if (slot.id) {
    // Still on the desktop, so the slot stays for clicks, replacement and withdrawal.
    return;
  }
  notifier.byId_.erase(slot.id);
  notifier.slots_.erase(found);
}

void DesktopNotifier::withdraw(const Shown& shown) {
  const auto found = slots_.find(shown.slot);
  // Replaced by a later one with its tag, or already gone.
  if (found == slots_.end() || found->second.serial != shown.serial) return;
  Slot& slot = found->second;
  if (slot.asking) {
    // The answer may bring a new id, so closing waits for `onShown`. Dropping `next` keeps a
    // parked text from appearing after the withdrawal.
    slot.closeWhenAnswered = true;
    slot.next.reset();
    return;
  }
  if (slot.id) {
    close(slot.id);
    // With the id forgotten, the service's closing signal for it finds nothing in `onSignal`.
    byId_.erase(slot.id);
  }
  slots_.erase(found);
}

void DesktopNotifier::close(std::uint32_t id) {
  g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         cancellable_.get(), nullptr, nullptr);
}

// Drops the idle slot with the lowest serial. When all slots are waiting for answers none is
// dropped, and the map grows past `kMaxSlots` for a while.
void DesktopNotifier::makeRoom() {
  if (slots_.size() < kMaxSlots) return;
  auto oldest = slots_.end();
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (!it->second.asking &&
        (oldest == slots_.end() || it->second.serial < oldest->second.serial)) {
      oldest = it;
    }
  }
  if (oldest == slots_.end()) return;
  byId_.erase(oldest->second.id);
  slots_.erase(oldest);
}

void DesktopNotifier::onSignal(GDBusConnection*, const char*, const char*, const char*,
                               const char* signal, GVariant* parameters, gpointer self) {
  auto& notifier = *static_cast<DesktopNotifier*>(self);
  std::uint32_t id = 0;
  // `g_variant_get` requires the format to match the value's type, so the type is checked first.
  if (std::string_view(signal) == "ActionInvoked" &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const char* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    const auto found = notifier.byId_.find(id);
    // Not shown by this notifier, or already withdrawn or forgotten.
    if (found == notifier.byId_.end()) return;
    // Copied: the handler may show another notification, which can change the maps.
    const auto slot = notifier.slots_.find(found->second);
    if (slot == notifier.slots_.end() || !slot->second.onAction) return;
    const auto onAction = slot->second.onAction;
    onAction(key);
  } else if (std::string_view(signal) == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    std::uint32_t reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    const auto found = notifier.byId_.find(id);
    if (found == notifier.byId_.end()) return;
    // Looked up before the erase below, which destroys the key in `found->second`.
    const auto slot = notifier.slots_.find(found->second);
    notifier.byId_.erase(found);
    if (slot == notifier.slots_.end()) return;
    // A replacement on its way is shown as a new notification.
    if (slot->second.asking) {
      // With the id cleared, a parked notification would not name a closed one, and if the pending
      // request fails `onShown` removes the slot.
      slot->second.id = 0;
    } else {
      notifier.slots_.erase(slot);
    }
  }
}

}  // namespace trellis::gtk

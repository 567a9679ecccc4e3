#include "shell/page_reply.h"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include "shell/gobject_holder.h"
#include "shell/gui_thread.h"

namespace shell {

// The engine objects behind the promise; they are used and released on the
// GUI thread only.
struct PageReply::Native {
  WebKitScriptMessageReply* reply;
  GObjectHolder<JSCContext> context;
  ~Native() { webkit_script_message_reply_unref(reply); }
};

PageReply::PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : native_(new Native{webkit_script_message_reply_ref(reply), retain_ref(context)}) {}

PageReply::~PageReply() {
  if (!replied_) send("Ecommand ended without a reply");
}

// The page's side reads the first character: "R" and a JSON text resolve the
// promise with that value, "E" and a text reject it with the text.
void PageReply::resolve(nlohmann::json value) {
  send(fmt::format("R{}", value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void PageReply::reject(std::string error) {
  // Error texts may carry bytes from anywhere; the page gets valid UTF-8.
  GText valid(g_utf8_make_valid(error.data(), static_cast<gssize>(error.size())));
  send(fmt::format("E{}", valid.get()));
}

void PageReply::send(std::string text) {
  if (replied_.exchange(true)) return;
  on_gui([native = std::shared_ptr<Native>(std::move(native_)), text = std::move(text)] {
    auto value = adopt_ref(jsc_value_new_string(native->context.get(), text.c_str()));
    webkit_script_message_reply_return_value(native->reply, value.get());
  });
}

}  // namespace shell

#pragma once
// The reply channel of one page call: the promise the page's invoke returned.
#include <atomic>
#include <memory>

#include "shell/invoke.h"

typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;

namespace shell {

class PageReply final : public ReplyChannel {
 public:
  // Takes its own references; created on the GUI thread.
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context);
  // A call that got no reply is answered with an error, so no page promise
  // stays pending forever.
  ~PageReply() override;
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;

  void resolve(nlohmann::json value) override;
  void reject(std::string error) override;

 private:
  struct Native;
  void send(std::string text);

  std::atomic<bool> replied_{false};
  std::unique_ptr<Native> native_;
};

}  // namespace shell

/*
 * Checks how a camera or microphone request is answered, from the host in an address to the
 * response of a GTK dialog. Host and devices form a key, MediaPermissionMemory holds an allow or
 * deny under it, and decide_permission_request consults that memory to allow, deny, prompt or
 * leave the request to WebKit. The two dialog tests also check that the request is released, and
 * are skipped without a display.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/media_permission/media_request.h"
#include "app/media_permission/permission_memory.h"
#include "app/media_permission/permission_prompt.h"
#include "app/media_permission/prompt_texts.h"
#include "app/media_permission/request_host.h"

// A permission request that only counts its answers, standing in for WebKit's.
struct CountingRequest {
  // Must stay the first member, since GObject and the casts below treat a pointer to the request
  // as a pointer to its parent.
  GObject parent;
  int allowed;
  int denied;
};
struct CountingRequestClass {
  GObjectClass parent;
};

// The lambdas capture nothing, so they convert to the plain C function pointers of the interface
// table, and each finds its counter through the request it is passed.
static void counting_request_iface_init(WebKitPermissionRequestIface* iface) {
  iface->allow = [](WebKitPermissionRequest* r) { ++reinterpret_cast<CountingRequest*>(r)->allowed; };
  iface->deny = [](WebKitPermissionRequest* r) { ++reinterpret_cast<CountingRequest*>(r)->denied; };
}
// Generates counting_request_get_type for g_object_new and registers the interface, without which
// the WEBKIT_PERMISSION_REQUEST cast would reject the object.
G_DEFINE_TYPE_WITH_CODE(CountingRequest, counting_request, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(WEBKIT_TYPE_PERMISSION_REQUEST, counting_request_iface_init))
static void counting_request_class_init(CountingRequestClass*) {}
// Nothing to set: GObject clears instance memory, so both counters start at zero.
static void counting_request_init(CountingRequest*) {}

namespace orbitdesk {
namespace {

TEST(MediaPermission, HostOfTheViewAddress) {
  // Scheme, port and path are dropped, case is folded and a non-ASCII host takes its xn-- form, so
  // one site has one spelling. IPv6 brackets stay. Text without a host gives an empty string, not
  // an error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://Example.COM:8443/path?q", "example.com"},
      {"http://example.com/", "example.com"},
      {"https://meet.example.com/room", "meet.example.com"},
      {"https://bücher.example/", "xn--bcher-kva.example"},
      {"http://[::1]:8080/", "[::1]"},
      {"about:blank", ""},
      {"data:text/html,hi", ""},
      {"", ""},
      {"not an address", ""},
  };
  for (const auto& [address, host] : cases) EXPECT_EQ(request_host(address), host) << address;
}

TEST(MediaPermission, DecisionKeyNamesHostAndDevices) {
  // The first digit stands for audio, the second for video.
  EXPECT_EQ(media_decision_key("example.com", true, true), "example.com|11");
  EXPECT_EQ(media_decision_key("example.com", true, false), "example.com|10");
  EXPECT_EQ(media_decision_key("example.com", false, true), "example.com|01");
  EXPECT_EQ(media_decision_key("", false, false), "|00");
}

TEST(MediaPermission, MemoryReplacesAndMatchesAllowsByPrefix) {
  MediaPermissionMemory memory;
  EXPECT_EQ(memory.recall("a.com|10"), std::nullopt);
  memory.remember("a.com|10", false);
  EXPECT_EQ(memory.recall("a.com|10"), false);
  EXPECT_FALSE(memory.has_allowed("a.com|"));  // only a deny
  memory.remember("a.com.evil.org|11", true);
  EXPECT_FALSE(memory.has_allowed("a.com|"));  // the bar ends the host
  memory.remember("a.com|10", true);
  EXPECT_EQ(memory.recall("a.com|10"), true);
  EXPECT_TRUE(memory.has_allowed("a.com|"));
  EXPECT_FALSE(memory.has_allowed("b.com|"));
}

TEST(MediaPermission, DecisionTable) {
  using enum PermissionAction;
  using enum PermissionRequestKind;
  // An allow for audio alone is stored as mic.example|10, so a request for both devices needs
  // mic.example|11, which is not there, and prompts. The empty host is a key like the others: |01
  // allows video for it.
  MediaPermissionMemory memory;
  memory.remember("mic.example|10", true);
  memory.remember("no.example|11", false);
  memory.remember("|01", true);
  struct Case {
    MediaRequest request;
    PermissionAction expected;
  };
  const std::vector<Case> cases = {
      // Capture: the remembered answer for exactly these devices, else a question.
      {{UserMedia, "mic.example", true, false}, Allow},
      {{UserMedia, "mic.example", true, true}, Prompt},
      {{UserMedia, "mic.example", false, true}, Prompt},
      {{UserMedia, "no.example", true, true}, Deny},
      {{UserMedia, "no.example", true, false}, Prompt},
      {{UserMedia, "other.example", true, true}, Prompt},
      {{UserMedia, "", false, true}, Allow},
      // Device labels: only after an allowed capture of any device for the host.
      {{DeviceInfo, "mic.example"}, Allow},
      {{DeviceInfo, "no.example"}, Deny},
      {{DeviceInfo, "other.example"}, Deny},
      {{DeviceInfo, ""}, Allow},
      // Geolocation, notifications and the rest stay WebKit's.
      {{Other, "mic.example"}, LeaveToWebKit},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decide_permission_request(c.request, memory), c.expected)
        << static_cast<int>(c.request.kind) << " " << c.request.host << " " << c.request.audio << c.request.video;
}

TEST(MediaPermission, PromptTexts) {
  using enum UiLanguage;
  struct Case {
    UiLanguage language;
    std::string host;
    bool audio, video;
    std::string question, deny, allow;
  };
  // With neither device set the text falls back to the microphone wording, and an empty host
  // leaves the leading space in place.
  const std::vector<Case> cases = {
      {English, "meet.example", true, true, "meet.example wants to use your camera and microphone", "Don't Allow",
       "Allow"},
      {English, "meet.example", false, true, "meet.example wants to use your camera", "Don't Allow", "Allow"},
      {English, "meet.example", true, false, "meet.example wants to use your microphone", "Don't Allow", "Allow"},
      {English, "meet.example", false, false, "meet.example wants to use your microphone", "Don't Allow", "Allow"},
      {English, "", true, false, " wants to use your microphone", "Don't Allow", "Allow"},
      {SimplifiedChinese, "meet.example", true, true, "meet.example 想使用摄像头和麦克风", "不允许", "允许"},
      {SimplifiedChinese, "meet.example", false, true, "meet.example 想使用摄像头", "不允许", "允许"},
      {TraditionalChinese, "meet.example", true, false, "meet.example 想使用麦克风", "不允许", "允许"},
  };
  for (const Case& c : cases) {
    MediaPromptTexts texts = media_prompt_texts(c.language, c.host, c.audio, c.video);
    EXPECT_EQ(texts.question, c.question);
    EXPECT_EQ(texts.deny_label, c.deny);
    EXPECT_EQ(texts.allow_label, c.allow);
  }
}

// The dialog's answer, on a real GTK dialog with a counting request.
TEST(MediaPermission, DialogResponseAnswersAndRemembers) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  struct Case {
    gint response;
    int allowed, denied;
    std::optional<bool> remembered;
  };
  const std::vector<Case> cases = {
      {GTK_RESPONSE_ACCEPT, 1, 0, true},
      {GTK_RESPONSE_REJECT, 0, 1, false},
      {GTK_RESPONSE_DELETE_EVENT, 0, 1, std::nullopt},  // closed without a button
  };
  // recall_media_permission takes no memory object, so answers outlast a round. The number gives
  // each round its own key, dialog0.example|11 first; with a shared key the closed dialog would
  // find the earlier deny instead of nothing.
  int n = 0;
  for (const Case& c : cases) {
    const std::string key = "dialog" + std::to_string(n++) + ".example|11";
    auto* request = static_cast<CountingRequest*>(g_object_new(counting_request_get_type(), nullptr));
    gpointer watched = request;
    // GLib sets watched to null when the request is disposed, which shows the release without
    // touching freed memory.
    g_object_add_weak_pointer(G_OBJECT(request), &watched);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                               "%s", "question");
    connect_permission_dialog_response(
        dialog, new MediaPromptContext{key, shell::retain_ref(WEBKIT_PERMISSION_REQUEST(request)), false});
    // The signal handlers run before this returns, so the results can be checked at once. The
    // test's own reference keeps the counters readable until the unref below.
    gtk_dialog_response(GTK_DIALOG(dialog), c.response);
    EXPECT_EQ(request->allowed, c.allowed) << c.response;
    EXPECT_EQ(request->denied, c.denied) << c.response;
    EXPECT_EQ(recall_media_permission(key), c.remembered) << c.response;
    g_object_unref(request);
    // The dialog was destroyed and with it the context's reference.
    EXPECT_EQ(watched, nullptr) << c.response;
  }
}

TEST(MediaPermission, DialogDestroyedWithoutAnswerReleasesTheRequest) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  auto* request = static_cast<CountingRequest*>(g_object_new(counting_request_get_type(), nullptr));
  gpointer watched = request;
  g_object_add_weak_pointer(G_OBJECT(request), &watched);
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", "question");
  connect_permission_dialog_response(
      dialog, new MediaPromptContext{"gone.example|10", shell::retain_ref(WEBKIT_PERMISSION_REQUEST(request)), false});
  // Leaves the context holding the only reference, so the request now lives just as long as the
  // context.
  g_object_unref(request);
  EXPECT_NE(watched, nullptr);
  gtk_widget_destroy(dialog);  // as when its parent window goes first
  EXPECT_EQ(watched, nullptr);
  // Destroying the dialog is not an answer: neither allow nor deny is stored.
  EXPECT_EQ(recall_media_permission("gone.example|10"), std::nullopt);
}

}  // namespace
}  // namespace orbitdesk

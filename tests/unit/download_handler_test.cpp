#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "util/download_state.h"
#include "app/window/download_handler.h"
#include "app/window/multi_window_state.h"
#include "download_test_support.h"

namespace {

using download_test::FakeApp;
using download_test::TempDir;

class EngineDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    // Engine downloads follow the locale: keep it English here.
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env_.set(name, std::nullopt);
    config_->lumo_config.download_dir = folder_.path().string();
    app_.manage(config_);
    app_.manage(state_);
    main_ = app_.open_window("lumo");
    popup_ = app_.open_window("lumo-1");
    handler_.app = &app_;
  }
  bool request(const std::string& url, const std::string& proposed, std::string* destination = nullptr) {
    shell::DownloadRequested event{url, proposed};
    bool go_ahead = orbitdesk::handle_download_event(handler_, *popup_, &event);
    if (destination) *destination = event.destination;
    return go_ahead;
  }
  void finish(const std::string& url, std::optional<std::string> path, bool success) {
    orbitdesk::handle_download_event(handler_, *popup_, shell::DownloadFinished{url, std::move(path), success});
  }

  download_test::ScopedEnv env_;
  TempDir folder_;
  FakeApp app_;
  std::shared_ptr<orbitdesk::MultiWindowState> config_ = std::make_shared<orbitdesk::MultiWindowState>();
  std::shared_ptr<orbitdesk::DownloadState> state_ = std::make_shared<orbitdesk::DownloadState>();
  std::shared_ptr<download_test::FakeWindow> main_;
  std::shared_ptr<download_test::FakeWindow> popup_;
  orbitdesk::DownloadHandlerState handler_;
};

TEST_F(EngineDownloads, ChoosesAFreeNameInTheDownloadFolder) {
  std::ofstream(folder_.path() / "report.pdf") << "taken";
  struct Case {
    std::string url;
    std::string proposed;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"blob:https://site.test/1234", "/home/u/Downloads/report.pdf", "report-1.pdf"},
      {"https://site.test/files/annual%20report.zip", "", "annual%20report.zip"},
      {"https://site.test/files/", "/tmp/", "download"},
      {"data:text/plain,hello", "", "download"},
      {"https://site.test/x", "/tmp/na\xffme.txt", "na\xef\xbf\xbdme.txt"},
  };
  for (const auto& c : cases) {
    std::string destination;
    EXPECT_TRUE(request(c.url, c.proposed, &destination)) << c.url;
    EXPECT_EQ(destination, (folder_.path() / c.name).string()) << c.url;
  }
  EXPECT_TRUE(popup_->scripts().empty());  // no notice when an engine download starts
}

TEST_F(EngineDownloads, ReportsTheEndInTheWindowThatStartedIt) {
  std::string first;
  std::string second;
  ASSERT_TRUE(request("https://site.test/a.pdf", "/x/a.pdf", &first));
  ASSERT_TRUE(request("https://site.test/a.pdf", "/x/a.pdf", &second));  // same address: the later entry stands
  finish("https://site.test/a.pdf", "/engine/a.pdf", true);
  EXPECT_EQ(state_->last_path(), std::filesystem::path(second));
  finish("https://site.test/a.pdf", "/engine/a.pdf", true);  // the entry is gone: the engine's path
  EXPECT_EQ(state_->last_path(), std::filesystem::path("/engine/a.pdf"));

  finish("https://site.test/b.pdf", std::nullopt, false);
  finish("https://site.test/c.pdf", std::nullopt, true);
  EXPECT_EQ(state_->last_path(), std::filesystem::path("/engine/a.pdf"));
  const std::string reveal = "lumoToast(\"Download successful, click to show in folder~\", \"reveal_download\");";
  EXPECT_EQ(popup_->scripts(), (std::vector<std::string>{reveal, reveal, "lumoToast(\"Download failed~\");",
                                                         "lumoToast(\"Download successful, saved to download directory~\");"}));
  EXPECT_TRUE(main_->scripts().empty());

  // Its window has closed: the main window hears of it; without that, nobody.
  app_.close_window("lumo-1");
  finish("https://site.test/d.pdf", "/engine/d.pdf", false);
  EXPECT_EQ(main_->scripts(), (std::vector<std::string>{"lumoToast(\"Download failed~\");"}));
  app_.close_window("lumo");
  finish("https://site.test/e.pdf", "/engine/e.pdf", true);
  EXPECT_EQ(state_->last_path(), std::filesystem::path("/engine/a.pdf"));
}

TEST_F(EngineDownloads, CancelsWhenTheFolderIsUnusable) {
  config_->lumo_config.download_dir = "relative/dir";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(request("https://site.test/a.pdf", "/x/a.pdf"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Lumo] Failed to resolve download dir: Download directory must be an absolute path or ~/path\n");
  EXPECT_EQ(popup_->scripts(), (std::vector<std::string>{"lumoToast(\"Cannot save to the download directory~\");"}));
}

}  // namespace

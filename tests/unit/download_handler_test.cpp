/*
 * Drives the engine download handler through its two events, a request that needs a destination
 * and a finish that has to be reported, against a fake application with two windows. Both events
 * come from the popup, so its recorded scripts show the notices, and the main window's scripts
 * show what falls back to it. The handler remembers a claimed name under the download's id between
 * the two calls, so a test pairs them by id. Files in a fresh folder play the engine's part,
 * because a name has to be free on disk as well as unclaimed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/window/download_handler.h"
#include "app/window/multi_window_state.h"
#include "download_test_support.h"
#include "util/download_state.h"

namespace {

using download_test::FakeApp;
using download_test::TempDir;

// Members are destroyed in reverse order, so the handler and the windows, which refer to the
// application, go before it, and the environment is restored last.
class EngineDownloads : public ::testing::Test {
 protected:
  void SetUp() override {
    // Engine downloads follow the locale: keep it English here.
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env_.set(name, std::nullopt);
    // The configuration is shared with the application, so a test can still change the folder
    // after SetUp.
    config_->lumo_config.download_dir = folder_.path().string();
    app_.manage(config_);
    app_.manage(state_);
    main_ = app_.open_window("lumo");
    popup_ = app_.open_window("lumo-1");
    handler_.app = &app_;
  }
  // The event goes in by pointer because the handler writes its chosen path into it. A false
  // result cancels the download.
  bool request(std::uint64_t id, const std::string& url, const std::string& proposed,
               std::string* destination = nullptr) {
    shell::DownloadRequested event{url, proposed, id};
    bool go_ahead = orbitdesk::handle_download_event(handler_, *popup_, &event);
    if (destination) *destination = event.destination;
    return go_ahead;
  }
  // Takes the path as the engine would report it, which may be absent on success as well as on
  // failure.
  void finish(std::uint64_t id, std::optional<std::string> path, bool success) {
    orbitdesk::handle_download_event(handler_, *popup_, shell::DownloadFinished{"", std::move(path), success, id});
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
  // The last part of the proposed path comes first, then the last segment of the address with its
  // percent escapes kept, then plain "download". A byte that is not UTF-8 turns into the
  // replacement character.
  const std::vector<Case> cases = {
      {"blob:https://site.test/1234", "/home/u/Downloads/report.pdf", "report-1.pdf"},
      {"https://site.test/files/annual%20report.zip", "", "annual%20report.zip"},
      {"https://site.test/files/", "/tmp/", "download"},
      {"data:text/plain,hello", "", "download"},
      {"https://site.test/x", "/tmp/na\xffme.txt", "na\xef\xbf\xbdme.txt"},
  };
  std::uint64_t id = 0;
  for (const auto& c : cases) {
    std::string destination;
    EXPECT_TRUE(request(++id, c.url, c.proposed, &destination)) << c.url;
    EXPECT_EQ(destination, (folder_.path() / c.name).string()) << c.url;
    // Each earlier pass left one failure notice, so with id 3 two scripts are expected.
    EXPECT_EQ(popup_->scripts().size(), id - 1);  // no notice when an engine download starts
    finish(id, std::nullopt, false);  // nothing written: the name is free again
  }
}

// The engine creates each file only after all of them have been named.
TEST_F(EngineDownloads, DownloadsOfOneNameAtOnceEachGetTheirOwnFile) {
  std::string first;
  std::string second;
  ASSERT_TRUE(request(1, "https://site.test/a.pdf", "/x/a.pdf", &first));
  ASSERT_TRUE(request(2, "https://site.test/a.pdf", "/x/a.pdf", &second));
  EXPECT_EQ(first, (folder_.path() / "a.pdf").string());
  // No a.pdf is on disk yet, so only the first download's pending claim can push this one to
  // a-1.pdf.
  EXPECT_EQ(second, (folder_.path() / "a-1.pdf").string());
  std::ofstream(first) << "1";
  std::ofstream(second) << "2";

  // Each end reports its own file, whichever ends first.
  finish(2, second, true);
  EXPECT_EQ(state_->last_path(), std::filesystem::path(second));
  finish(1, first, true);
  EXPECT_EQ(state_->last_path(), std::filesystem::path(first));

  // Once they have ended their files hold the names.
  std::string third;
  ASSERT_TRUE(request(3, "https://site.test/a.pdf", "/x/a.pdf", &third));
  EXPECT_EQ(third, (folder_.path() / "a-2.pdf").string());
}

TEST_F(EngineDownloads, ReportsTheEndInTheWindowThatStartedIt) {
  const std::string saved = (folder_.path() / "saved.pdf").string();
  std::ofstream(saved) << "x";
  std::string missing;
  // Claims gone.pdf under id 1, but the test never creates the file.
  ASSERT_TRUE(request(1, "https://site.test/gone.pdf", "/x/gone.pdf", &missing));

  testing::internal::CaptureStderr();
  finish(7, saved, true);                // not one of the handler's: the engine's path
  finish(1, "/engine/gone.pdf", true);  // the engine says so, but no file is there
  finish(8, std::nullopt, false);
  finish(9, std::nullopt, true);
  // The line names the path claimed for id 1, not the engine's /engine/gone.pdf. The other three
  // ends print nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Lumo] Finished download is missing: " + missing + "\n");
  // Neither the failures nor the success without a path replace the path stored by the first end.
  EXPECT_EQ(state_->last_path(), std::filesystem::path(saved));
  // One notice for each of the four ends, in order. The click action is offered only where a path
  // is known, and the missing file is reported as a failure.
  EXPECT_EQ(popup_->scripts(),
            (std::vector<std::string>{"window.lumoToast(\"Download successful, click to show in folder~\", \"reveal_download\");",
                                      "window.lumoToast(\"Download failed~\");", "window.lumoToast(\"Download failed~\");",
                                      "window.lumoToast(\"Download successful, saved to download directory~\");"}));
  EXPECT_TRUE(main_->scripts().empty());

  // Its window has closed: the main window hears of it; without that, nobody.
  app_.close_window("lumo-1");
  finish(10, std::nullopt, false);
  EXPECT_EQ(main_->scripts(), (std::vector<std::string>{"window.lumoToast(\"Download failed~\");"}));
  app_.close_window("lumo");
  finish(11, saved, true);
  // The count stays at one from the step before. The test's own pointer keeps the closed window
  // alive, so its scripts can still be read.
  EXPECT_EQ(main_->scripts().size(), 1u);
}

TEST_F(EngineDownloads, CancelsWhenTheFolderIsUnusable) {
  // A relative folder is refused before any name is chosen, and the reason goes to standard error
  // while the page gets a general notice.
  config_->lumo_config.download_dir = "relative/dir";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(request(1, "https://site.test/a.pdf", "/x/a.pdf"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Lumo] Failed to resolve download dir: Download directory must be an absolute path or ~/path\n");
  EXPECT_EQ(popup_->scripts(), (std::vector<std::string>{"window.lumoToast(\"Cannot save to the download directory~\");"}));
}

}  // namespace

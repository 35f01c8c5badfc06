/*
 * Decides before the window is built whether start-up may go on, by asking for the webview
 * runtime's version and, when it is absent or the test switch is on, offering to install it.
 * webview2_step leads: it asks the user, lets webview_install fetch the manifest, download the
 * installer and run it, then asks for the version again. Everything outside goes through
 * WebviewSeams, so the sequence can run with substitutes. Refusing the offer and failing to
 * install both end in the same telemetry event and a false result.
 */
#include "shell/webview_check.hpp"

#include <system_error>

#include <fmt/format.h>

#include "channel/download.hpp"
#include "common/file_read.hpp"
#include "common/json.hpp"
#include "channel/self_update.hpp"
#include "channel/shell_config.hpp"
#include "shell/log.hpp"
#include "shell/run_marker.hpp"
#include "shell/telemetry.hpp"

namespace hv {
namespace fs = std::filesystem;

bool webview_test_switch(const std::vector<std::string>& args, const EnvLookup& env) {
  if (env("HV_WEBVIEW2_TEST")) return true;
  for (const auto& arg : args) {
    if (arg == "--test-webview2") return true;
  }
  return false;
}

std::vector<std::string> webview_installer_args(const FileRef& file) {
  if (!file.args.empty()) return file.args;
  return {std::string(kWebviewDefaultArg)};
}

WebviewTexts webview_texts(const fs::path& data_dir) {
  bool english = false;
  if (auto text = file_read(data_dir / "settings.json")) {
    // Parsing without exceptions gives a discarded value for broken JSON; that is not an object,
    // so the texts stay Russian, as they do when the file cannot be read.
    json doc = json::parse(*text, nullptr, false);
    english = doc.is_object() && doc.contains("locale") && doc["locale"] == "en";
  }
  const std::string_view failure = english ? kWebviewFailureEn : kWebviewFailureRu;
  return {std::string(english ? kWebviewQuestionEn : kWebviewQuestionRu),
          fmt::format(fmt::runtime(failure), kWebviewPackage)};
}

namespace {

// Fetches the installer from the channel and runs it; the error text of the first failure.
Status webview_install(const fs::path& data_dir, const fs::path& exe_dir, const WebviewSeams& seams) {
  auto manifest = seams.manifest(channel_url(exe_dir));
  if (!manifest) return fail(manifest.error());
  if (!manifest->webview2) return fail(std::string(kWebviewNoInstaller));
  auto file = manifest->webview2->files.find(std::string(kPlatformKey));
  if (file == manifest->webview2->files.end()) return fail(std::string(kWebviewNoInstaller));
  const fs::path target = data_dir / "downloads" / kWebviewInstallerFile;
  std::error_code ec;
  // The error code is ignored here because a folder that could not be made shows up as a failed
  // download.
  fs::create_directories(target.parent_path(), ec);
  if (auto got = seams.download(*manifest, file->second, target); !got) return fail(got.error());
  auto ran = seams.run(target, webview_installer_args(file->second));
  if (!ran) return fail("installer: " + ran.error());
  // The exit status is only logged, never judged: webview2_step looks for the runtime itself
  // afterwards.
  shell_log_direct(data_dir, fmt::format("WebView2 installer exited: {}", exit_status_text(*ran)));
  fs::remove(target, ec);
  return {};
}

}  // namespace

bool webview2_step(const fs::path& data_dir, const fs::path& exe_dir, const std::vector<std::string>& args,
                   const EnvLookup& env, const WebviewSeams& seams) {
  auto log = [&](const std::string& line) { shell_log_direct(data_dir, line); };
  const bool test = webview_test_switch(args, env);
  auto version = seams.version();
  if (version && !test) return true;
  if (version) {
    log(fmt::format("WebView2 {} present, HV_WEBVIEW2_TEST set", *version));
  } else {
    log("WebView2 is not installed");
  }
  const WebviewTexts texts = webview_texts(data_dir);
  if (seams.box(texts.question, MessageBoxKind::Question)) {
    if (auto installed = webview_install(data_dir, exe_dir, seams); !installed) {
      log(fmt::format("WebView2 install failed: {}", installed.error()));
    }
    // Asked even after a failed install, since the runtime's presence alone decides. In a test run
    // on a machine that has it, agreeing to the question therefore lets start-up go on whatever
    // the installer did.
    if (auto again = seams.version()) {
      log(fmt::format("WebView2 {} ready", *again));
      return true;
    }
    (void)seams.box(texts.failure, MessageBoxKind::Error);
  }
  telemetry_event(data_dir, "webview.fail", json{{"error", kWebviewFailError}});
  running_clear(data_dir);
  return false;
}

}  // namespace hv

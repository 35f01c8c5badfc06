#pragma once
// The webview runtime check before the window is built. The webview library is linked into the
// shell, so it is always there; the test switches ("--test-webview2", HV_WEBVIEW2_TEST) take the
// path of a machine without it: the player is asked, the installer from the signed channel is
// run, and a start that still has no runtime records "webview.fail" and ends.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/manifest.hpp"
#include "common/result.hpp"
#include "platform/process.hpp"
#include "platform/webview_runtime.hpp"
#include "shell/startup.hpp"

namespace hv {

inline constexpr std::string_view kWebviewQuestion =
    "Для окна лаунчера нужен компонент Windows «WebView2» от Microsoft. Он есть почти на всех компьютерах, но на "
    "этом его нет.\n\nСкачать и установить его сейчас? Обычно это занимает около минуты.";
inline constexpr std::string_view kWebviewFailure =
    "Не получилось установить WebView2.\n\nСкачайте его с сайта Microsoft:\n{}\nустановите и запустите лаунчер "
    "снова.";
// Where the webview library's packages are found, in place of the Windows runtime's page.
inline constexpr std::string_view kWebviewPackagesPage = "https://webkitgtk.org/";
inline constexpr std::string_view kWebviewNoInstaller = "the channel has no WebView2 installer";
inline constexpr std::string_view kWebviewFailError = "WebView2 is missing and was not installed";
// The installer's file in "downloads" of the data folder.
inline constexpr std::string_view kWebviewInstallerFile = "webview-runtime-setup";
inline constexpr std::string_view kWebviewDefaultArg = "/install";

// Whether the test switch is on: HV_WEBVIEW2_TEST set, or an argument exactly "--test-webview2".
bool webview_test_switch(const std::vector<std::string>& args, const EnvLookup& env);

// The installer's arguments: the manifest's when there are any, else the single default.
std::vector<std::string> webview_installer_args(const FileRef& file);

struct WebviewSeams {
  std::function<std::optional<std::string>()> version;
  std::function<bool(std::string_view, MessageBoxKind)> box;
  std::function<Result<Manifest>(const std::string& url)> manifest;
  std::function<Status(const Manifest&, const FileRef&, const std::filesystem::path&)> download;
  // Runs the program with the arguments and waits for it.
  std::function<Result<ExitStatus>(const std::filesystem::path&, const std::vector<std::string>&)> run;
};
// The real ones; the manifest is checked against `key_hex`. (Defined with start-up, beside the
// window system it reaches.)
WebviewSeams webview_seams_real(std::string key_hex);

// True: start-up goes on. False: the process ends with code 0 ("webview.fail" spooled, the run
// marker cleared).
bool webview2_step(const std::filesystem::path& data_dir, const std::filesystem::path& exe_dir,
                   const std::vector<std::string>& args, const EnvLookup& env, const WebviewSeams& seams);

}  // namespace hv

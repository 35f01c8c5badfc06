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

// The two boxes in the launcher's two languages. On Linux the runtime is the WebKitGTK library,
// and a machine without it gets it from its package manager; "{}" is the package's name.
inline constexpr std::string_view kWebviewQuestionRu =
    "Для окна лаунчера нужна библиотека «WebKitGTK». Она есть почти во всех системах Linux, но в "
    "этой её нет.\n\nСкачать и установить её сейчас? Обычно это занимает около минуты.";
inline constexpr std::string_view kWebviewFailureRu =
    "Не получилось установить WebKitGTK.\n\nУстановите WebKitGTK 4.1 менеджером пакетов вашей системы "
    "(в Debian и Ubuntu это пакет {}) и запустите лаунчер снова.";
inline constexpr std::string_view kWebviewQuestionEn =
    "The launcher's window needs the WebKitGTK library. Nearly every Linux system has it, but this one "
    "does not.\n\nDownload and install it now? It usually takes about a minute.";
inline constexpr std::string_view kWebviewFailureEn =
    "WebKitGTK could not be installed.\n\nInstall WebKitGTK 4.1 with your system's package manager "
    "(on Debian and Ubuntu the package is {}) and start the launcher again.";
inline constexpr std::string_view kWebviewPackage = "libwebkit2gtk-4.1-0";

// The box texts for the language the player chose ("locale" in "settings.json": "en" gives
// English); Russian, the launcher's first language, otherwise.
struct WebviewTexts {
  std::string question;
  std::string failure;
};
WebviewTexts webview_texts(const std::filesystem::path& data_dir);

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

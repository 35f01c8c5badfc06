/*
 * Runs the native file dialogs for worker threads and gives the chosen path back as JSON. Each
 * pick function fills a FileDialogRequest and passes it to dialog_wait, which posts it to the main
 * thread and blocks on a future until the dialog's callback sets the answer. The folder of a
 * chosen path is kept in last_folder, under a mutex, and the next dialog opens there. The text
 * helpers prepare the extension filter and its upper-case label, and pick_save also corrects the
 * extension of the path it returns.
 */
#include "desktop/file_pick.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>

#include "common/text.hpp"

namespace hv {
namespace {

namespace fs = std::filesystem;

// Only A to Z are folded; other bytes must match exactly, so accented letters in different case
// count as different.
bool ascii_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Decodes one scalar value of valid UTF-8 at s[i] and advances i.
char32_t utf8_next(std::string_view s, std::size_t& i) {
  // The lead byte tells how many continuation bytes follow, and each adds six bits. For C3 A9,
  // extra is 1, cp starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
  auto b = static_cast<unsigned char>(s[i++]);
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  char32_t cp = extra == 3 ? (b & 0x07) : extra == 2 ? (b & 0x0F) : extra == 1 ? (b & 0x1F) : b;
  for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

// The reverse of utf8_next: 0xE9 is below 0x800, so it is written as the two bytes C3 A9.
void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// glibc's C.UTF-8 locale carries the Unicode case tables whatever the process locale is.
locale_t unicode_ctype() {
  // Made once and kept for the life of the process. It is null when the system lacks this locale,
  // and dialog_label then folds only ASCII letters.
  static locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// A path on Linux may hold any bytes but JSON text must be UTF-8, hence the conversion. A
// cancelled dialog gives null.
json path_answer(const std::optional<fs::path>& path) {
  if (!path) return json(nullptr);
  return json(utf8_lossy(path->native()));
}

// An extension that is empty or only dots leaves both filter fields empty.
FileDialogRequest filtered(FileDialogRequest::Kind kind, std::string_view title, std::string_view ext) {
  FileDialogRequest request;
  request.kind = kind;
  request.title = std::string(title);
  request.filter_ext = dialog_ext(ext);
  if (!request.filter_ext.empty()) request.filter_label = dialog_label(request.filter_ext);
  return request;
}

// The folder of the last path chosen in any dialog of this run.
std::mutex last_folder_lock;
// Read and written only with last_folder_lock held, since dialogs can be waited for on several
// workers. Empty until a first path is chosen.
fs::path last_folder;

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

}  // namespace

fs::path dialog_start_folder() {
  {
    std::lock_guard lock(last_folder_lock);
    // Checked anew for each dialog, because the folder may have been deleted or unmounted since it
    // was remembered.
    if (is_folder(last_folder)) return last_folder;
  }
  const char* home = std::getenv("HOME");
  if (home && is_folder(home)) return fs::path(home);
  return {};
}

void dialog_remember(FileDialogRequest::Kind kind, const fs::path& chosen) {
  // A bare file name has no parent and gives an empty folder, which is_folder turns down, so the
  // next dialog falls back to the home folder.
  fs::path folder = kind == FileDialogRequest::Kind::Folder ? chosen : chosen.parent_path();
  std::lock_guard lock(last_folder_lock);
  last_folder = std::move(folder);
}

std::string dialog_ext(std::string_view ext) {
  while (ext.starts_with('.')) ext.remove_prefix(1);
  // Inner dots stay: ".tar.gz" gives "tar.gz".
  return std::string(ext);
}

std::string dialog_label(std::string_view ext) {
  // utf8_next relies on valid UTF-8, so the text is converted before it is decoded.
  std::string text = utf8_lossy(ext);
  locale_t loc = unicode_ctype();
  std::string out;
  // There is no increment here because utf8_next moves i past the whole character.
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = utf8_next(text, i);
    if (loc)
      cp = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(cp), loc));
    else if (cp >= 'a' && cp <= 'z')
      cp = cp - 'a' + 'A';
    utf8_append(out, cp);
  }
  return out;
}

fs::path save_path_with_ext(const fs::path& chosen, std::string_view ext) {
  // An extension that would name another folder is no extension.
  if (ext.empty() || ext.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return chosen;
  std::string current = chosen.extension().string();  // ".zip", "." or empty
  // With "zip", "pack.ZIP" is kept, while "pack.txt" and "pack." both become "pack.zip". A name
  // such as "pack.v2" also ends as "pack.zip", since ".v2" counts as its extension.
  if (!current.empty() && ascii_equal_nocase(std::string_view(current).substr(1), ext)) return chosen;
  fs::path out = chosen;
  out.replace_extension(fs::path(std::string(ext)));
  return out;
}

std::optional<fs::path> dialog_wait(App& app, FileDialogRequest request) {
  if (request.start_folder.empty()) request.start_folder = dialog_start_folder();
  // Copied now because the request is moved into the posted callback before the kind is needed
  // again.
  const auto kind = request.kind;
  // Shared between this frame and the nested callbacks, so the promise outlives whichever of them
  // ends first.
  auto answer = std::make_shared<std::promise<std::optional<fs::path>>>();
  auto future = answer->get_future();
  app.post([&app, request = std::move(request), answer]() mutable {
    app.file_dialog(std::move(request), [answer](std::optional<fs::path> chosen) {
      try {
        answer->set_value(std::move(chosen));
      } catch (...) {  // a second answer is ignored
      }
    });
  });
  std::optional<fs::path> chosen;
  try {
    chosen = future.get();
  } catch (const std::future_error&) {  // the dialog went away without an answer
    return std::nullopt;
  }
  // A cancelled dialog or an empty path leaves the remembered folder as it was.
  if (chosen && !chosen->empty()) dialog_remember(kind, *chosen);
  return chosen;
}

json pick_open(App& app, std::string_view title, std::string_view ext) {
  return path_answer(dialog_wait(app, filtered(FileDialogRequest::Kind::Open, title, ext)));
}

json pick_save(App& app, std::string_view title, std::string_view name, std::string_view ext) {
  FileDialogRequest request = filtered(FileDialogRequest::Kind::Save, title, ext);
  request.default_name = std::string(name);
  // The cleaned extension is saved before the request is moved away; save_path_with_ext compares
  // without a dot, so the raw ".zip" would not match.
  std::string e = request.filter_ext;
  auto chosen = dialog_wait(app, std::move(request));
  if (!chosen) return json(nullptr);
  return path_answer(save_path_with_ext(*chosen, e));
}

json pick_png(App& app, std::string_view title) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.title = std::string(title);
  request.filter_label = "PNG";
  request.filter_ext = "png";
  return path_answer(dialog_wait(app, std::move(request)));
}

json pick_folder(App& app, std::string_view title) {
  FileDialogRequest request;
  // With this kind, dialog_remember keeps the chosen folder itself and not its parent.
  request.kind = FileDialogRequest::Kind::Folder;
  request.title = std::string(title);
  return path_answer(dialog_wait(app, std::move(request)));
}

}  // namespace hv

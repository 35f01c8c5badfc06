#pragma once
// A stand-in for an outside site's sign-in pages, served on loopback by the test server, for
// the web sign-in window's tests and the demo:
//   /login?redirect=R[&auto=1]  a form ("auto" submits it at once)
//   /submit?redirect=R&user=U   answers 303 to R with "code=<code>" added to its query
//   /probe?redirect=R           looks for the shell's command bridge from inside the page and
//                               goes to R with "bridge=<what it found>" added
// R defaults to the server's own default redirect when the query has none.
#include <cctype>
#include <string>
#include <string_view>

#include "common/json.hpp"

#include "../unit/support/http_server.hpp"

namespace hvtest {

inline std::string url_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

inline std::string url_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The decoded value of a query parameter of a request target, or empty.
inline std::string query_param(std::string_view target, std::string_view name) {
  std::size_t q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    std::size_t eq = pair.find('=');
    if (url_decode(pair.substr(0, eq)) == name) return eq == std::string_view::npos ? "" : url_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

// The address with one more query parameter, placed before any fragment.
inline std::string with_param(const std::string& url, std::string_view name, std::string_view value) {
  std::size_t hash = url.find('#');
  std::string base = url.substr(0, hash);
  std::string frag = hash == std::string::npos ? "" : url.substr(hash);
  return base + (base.find('?') == std::string::npos ? "?" : "&") + std::string(name) + "=" + url_encode(value) + frag;
}

inline std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

inline hv::test::CannedResponse html_page(std::string body) {
  hv::test::CannedResponse r;
  r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
  r.headers.emplace_back("Cache-Control", "no-store");
  r.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Sign in</title></head>" + std::move(body) +
           "</html>";
  return r;
}

// Puts the pages on the server. `code` is what a sign-in hands back.
inline void serve_login_pages(hv::test::LoopbackHttpServer& server, std::string default_redirect, std::string code) {
  auto redirect_of = [default_redirect](const hv::test::HttpRequest& req) {
    std::string r = query_param(req.target, "redirect");
    return r.empty() ? default_redirect : r;
  };
  server.serve_path("/login", [redirect_of](const hv::test::HttpRequest& req) {
    bool automatic = query_param(req.target, "auto") == "1";
    return html_page(std::string("<body") + (automatic ? " onload=\"document.forms[0].submit()\"" : "") +
                     "><h1>Demo sign-in</h1><form method=\"get\" action=\"/submit\">"
                     "<input type=\"hidden\" name=\"redirect\" value=\"" + html_escape(redirect_of(req)) + "\">"
                     "<label>Player <input name=\"user\" value=\"demo\"></label> "
                     "<button type=\"submit\">Sign in</button></form></body>");
  });
  server.serve_path("/submit", [redirect_of, code](const hv::test::HttpRequest& req) {
    std::string r = redirect_of(req);
    if (r.empty()) return hv::test::status_only(400, "no redirect address");
    return hv::test::redirect_to(with_param(r, "code", code), 303);
  });
  server.serve_path("/probe", [redirect_of](const hv::test::HttpRequest& req) {
    // A JavaScript string literal that cannot end the script element.
    std::string target;
    for (char c : hv::json(redirect_of(req)).dump()) target += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return html_page(
        "<body><script>\n"
        "const found = [];\n"
        "const handlers = window.webkit && window.webkit.messageHandlers;\n"
        "if (handlers) { found.push('handlers'); if (handlers.hv) found.push('hv'); }\n"
        "if (window.__HV__) found.push('__HV__');\n"
        "const target = " + target + ";\n"
        "location.href = target + (target.includes('?') ? '&' : '?') + 'bridge=' + (found.join('+') || 'none');\n"
        "</script></body>");
  });
}

}  // namespace hvtest

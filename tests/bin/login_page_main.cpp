// hv-login-page: the stand-in sign-in site on loopback for the demo and manual checks.
//   hv-login-page --port-file FILE [--redirect ADDRESS] [--code CODE]
// Writes its port to FILE once it listens and serves until it is ended. The pages are in
// login_pages.hpp; ADDRESS is where a sign-in goes when the page's address names none.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "login_pages.hpp"

int main(int argc, char** argv) {
  std::string port_file, redirect, code = "hv-web-demo";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--port-file") port_file = argv[i + 1];
    else if (key == "--redirect") redirect = argv[i + 1];
    else if (key == "--code") code = argv[i + 1];
    else {
      std::fprintf(stderr, "hv-login-page: unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (port_file.empty() || (argc - 1) % 2 != 0) {
    std::fprintf(stderr, "usage: hv-login-page --port-file FILE [--redirect ADDRESS] [--code CODE]\n");
    return 2;
  }
  hv::test::LoopbackHttpServer server;
  hvtest::serve_login_pages(server, redirect, code);
  {
    std::string tmp = port_file + ".tmp";
    std::ofstream(tmp) << server.port() << "\n";
    if (std::rename(tmp.c_str(), port_file.c_str()) != 0) return 1;
  }
  for (;;) pause();
}

// hv-channel: publishes a signed update channel (key pair, manifest, signature) and serves it on
// loopback with faults that tests switch on and off.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool.hpp"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  hv-channel keygen <secret-key-file> <public-key-file>\n"
    "  hv-channel manifest <channel-folder> [options]   (see tools/channel/README.md)\n"
    "  hv-channel sign <secret-key-file> <manifest.json>\n"
    "  hv-channel serve <channel-folder> [--port N] [--port-file F] [--faults F] [--log F]\n"
    "  hv-channel publish <channel-folder> --key SECRET-KEY-FILE [--ui-dir FOLDER --ui-version V]\n"
    "             [--ui-requires-shell V] [--shell-build FILE --shell-version V]\n";

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    // Help that was asked for goes to stdout with exit code 0; a call without arguments is a usage
    // error, so the same text goes to stderr with code 2.
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // The name is copied before the erase, which shifts the remaining strings down. Each command
  // then finds its own first argument at args[0]: "sign key m.json" reaches cmd_sign as {"key",
  // "m.json"}.
  std::string cmd = args[0];
  args.erase(args.begin());
  if (cmd == "keygen") return hvchan::cmd_keygen(args);
  if (cmd == "sign") return hvchan::cmd_sign(args);
  if (cmd == "manifest") return hvchan::cmd_manifest(args);
  if (cmd == "serve") return hvchan::cmd_serve(args);
  if (cmd == "publish") return hvchan::cmd_publish(args);
  std::fprintf(stderr, "hv-channel: unknown command \"%s\"\n%s", cmd.c_str(), kUsage);
  // Code 2 matches the usage error for an empty command line.
  return 2;
}

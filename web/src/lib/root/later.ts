// The page's flows that the first screen does not need: sign-in, servers, clients, games,
// settings, registration, gifts, accounts' mail, links and offers, notices, the servers' emblems.
// Each registers its push handlers and hooks when it loads. The boot loads this module
// once the window is shown and waits for it before it starts the core, so no push and no hook
// call comes before its handler is there; until then the root's hooks do nothing (see
// registry.ts).
import "../login/login.svelte";
import "../servers/page";
import "../client/page";
import "../game/page";
import "../settings/page";
import "../register/page";
import "../gifts/page";
import "../links/page";
import "../notify/page";
import "../emblems/page";

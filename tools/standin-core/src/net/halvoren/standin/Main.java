package net.halvoren.standin;

import java.io.IOException;
import java.util.Map;
import java.util.concurrent.CompletableFuture;

/**
 * The stand-in core. Reads HV_LINK_PORT and HV_LINK_TOKEN, connects to the shell on loopback,
 * sends its hello and answers requests {"id","m","p"} with {"id","ok"} or {"id","err"}.
 *
 * Its own variables:
 *   HV_STANDIN_SCENARIO   "normal" (default), "bad-token", "exit-early", "slow-hello", "reconnect",
 *                         "signed-in" (as normal, and "tryAuth" resumes a demo player until "logout"),
 *                         "console-right" (signed in with the console unlocked, see DemoSettings);
 *                         the sign-in ones (DemoAuth) "auth-wrong", "auth-locked", "auth-slow";
 *                         the game ones (DemoGame) "install-fail", "install-slow", "game-crash",
 *                         "game-crash-run", "game-oom", "game-no-window";
 *                         "core-update" (as normal, and "core.check" says a newer core is ready);
 *                         the account ones (DemoAccounts) "reg-closed", "reg-down"
 *   HV_STANDIN_GAME_JAR   the stand-in game's jar (default: standin-game.jar beside this one)
 *   HV_STANDIN_RECORD     file that receives every line seen and sent (see Record)
 *   HV_STANDIN_EXIT_CODE  exit code of "exit-early" (default 1)
 *   HV_STANDIN_DELAY_MS   wait before the hello in "slow-hello" (default 12000)
 *   HV_STANDIN_PUSH_MS    interval of the "console" heartbeat push (default 30000, 0 for none)
 *   HV_STANDIN_NOTICES    "quick": two notices that show seconds after the info bundle; "none": no
 *                         notices and no announcement (DemoNotices)
 *   HV_STANDIN_UPDATE_MS  when the demo's updating client gets its new fingerprint (default 90000)
 */
public final class Main {
    static final String VERSION = "1.0";
    static final String LAUNCHER_VERSION = "5.7.0-standin";

    private Main() {}

    public static void main(String[] args) {
        String scenario = env("HV_STANDIN_SCENARIO", "normal");
        Record record = new Record(System.getenv("HV_STANDIN_RECORD"));
        System.out.println("standin core " + VERSION + ": scenario " + scenario);
        System.out.flush();
        watchShell();
        int code;
        try {
            code = run(scenario, record);
        } catch (IOException | RuntimeException e) {
            System.err.println("standin core: " + e);
            code = 2;
        }
        record.add("exit", Integer.toString(code));
        System.out.println("standin core: exit " + code);
        System.out.flush();
        System.exit(code);
    }

    private static int run(String scenario, Record record) throws IOException {
        switch (scenario) {
            case "exit-early": {
                System.err.println("standin core: giving up before the link, as asked");
                return Integer.parseInt(env("HV_STANDIN_EXIT_CODE", "1"));
            }
            case "bad-token": {
                try (Link link = connect(record)) {
                    link.sendHello(hello("0".repeat(48)));
                    while (link.readLine() != null) {
                        // the shell should close at once
                    }
                }
                return 3;
            }
            case "slow-hello": {
                sleep(Long.parseLong(env("HV_STANDIN_DELAY_MS", "12000")));
                try (Link link = connect(record)) {
                    link.sendHello(hello(token()));
                    return serve(link);
                }
            }
            case "reconnect": {
                try (Link first = connect(record)) {
                    first.sendHello(hello(token()));
                    first.push("shutdown", null);
                }
                sleep(300);
                try (Link second = connect(record)) {
                    second.sendHello(hello(token()));
                    return serve(second);
                }
            }
            case "normal":
            case "signed-in":
            case "core-update":
            case "console-right":
            case "auth-wrong":
            case "auth-locked":
            case "auth-slow":
            case "install-fail":
            case "install-slow":
            case "game-crash":
            case "game-crash-run":
            case "game-oom":
            case "game-no-window":
            case "reg-closed":
            case "reg-down": {
                try (Link link = connect(record)) {
                    link.sendHello(hello(token()));
                    return serve(link);
                }
            }
            default:
                System.err.println("standin core: unknown scenario " + scenario);
                return 4;
        }
    }

    /** Answers requests until the shell closes the link (0) or asks "quit" (0). */
    private static int serve(Link link) throws IOException {
        Methods methods = new Methods(System.getenv("HV_SHELL_DATA"));
        link.push("console", Json.obj("text", "standin core " + VERSION + " ready"));
        startHeartbeat(link, Long.parseLong(env("HV_STANDIN_PUSH_MS", "30000")));
        final boolean[] quit = {false};
        Methods.Session session = new Methods.Session() {
            @Override
            public void push(String ev, Object d) {
                link.push(ev, d);
            }

            @Override
            public void quitAfterAnswer() {
                quit[0] = true;
            }
        };
        String line;
        while ((line = link.readLine()) != null) {
            if (line.isBlank()) continue;
            Object request;
            try {
                request = Json.parse(line);
            } catch (Json.ParseException e) {
                System.err.println("standin core: bad line from the shell: " + e.getMessage());
                continue;
            }
            if (!(request instanceof Map<?, ?> req) || !req.containsKey("id")) continue;
            Object id = req.get("id");
            Object m = req.get("m");
            @SuppressWarnings("unchecked")
            Map<String, Object> p = req.get("p") instanceof Map<?, ?> given ? (Map<String, Object>) given : Json.obj();
            try {
                Object ok = methods.call(m instanceof String s ? s : "", p, session);
                if (ok instanceof CompletableFuture<?> later) {
                    later.whenComplete((value, error) -> answerLater(link, id, value, error));
                    continue;
                }
                link.send(Json.obj("id", id, "ok", ok));
            } catch (Methods.Failure f) {
                link.send(Json.obj("id", id, "err", f.getMessage()));
            } catch (RuntimeException | Error e) {
                // Whatever goes wrong in one request (even running out of memory) is that
                // request's answer; the core goes on with the next one.
                System.err.println("standin core: " + m + " failed: " + e);
                e.printStackTrace();
                link.send(Json.obj("id", id, "err", "core error: " + e));
            }
            if (quit[0]) return 0;
        }
        return 0;
    }

    /** The answer of a method that finished on its own thread. */
    private static void answerLater(Link link, Object id, Object value, Throwable error) {
        Throwable cause = error instanceof java.util.concurrent.CompletionException c && c.getCause() != null ? c.getCause() : error;
        try {
            link.send(cause == null ? Json.obj("id", id, "ok", value) : Json.obj("id", id, "err", String.valueOf(cause.getMessage())));
        } catch (IOException gone) {
            // The shell closed the link.
        }
    }

    /** A "console" push now and then, as a core that lives would send. */
    private static void startHeartbeat(Link link, long intervalMs) {
        if (intervalMs <= 0) return;
        Thread t = new Thread(() -> {
            for (long n = 1; ; n++) {
                sleep(intervalMs);
                link.push("console", Json.obj("text", "heartbeat " + n));
            }
        }, "standin-heartbeat");
        t.setDaemon(true);
        t.start();
    }

    private static Map<String, Object> hello(String token) {
        return Json.obj(
            "hello", token,
            "link", "standin " + VERSION,
            "launcher", LAUNCHER_VERSION,
            "java", System.getProperty("java.version"));
    }

    private static Link connect(Record record) throws IOException {
        String port = System.getenv("HV_LINK_PORT");
        if (port == null) throw new IOException("HV_LINK_PORT is not set");
        return new Link(Integer.parseInt(port), record);
    }

    private static String token() throws IOException {
        String token = System.getenv("HV_LINK_TOKEN");
        if (token == null) throw new IOException("HV_LINK_TOKEN is not set");
        return token;
    }

    /** Ends this process when the shell that started it ends. */
    private static void watchShell() {
        String pid = System.getenv("HV_LINK_SHELL_PID");
        if (pid == null) return;
        try {
            ProcessHandle.of(Long.parseLong(pid)).ifPresent(h -> h.onExit().thenRun(() -> {
                System.out.println("standin core: the shell is gone");
                System.exit(0);
            }));
        } catch (NumberFormatException e) {
            System.err.println("standin core: bad HV_LINK_SHELL_PID " + pid);
        }
    }

    private static String env(String name, String fallback) {
        String v = System.getenv(name);
        return v == null || v.isEmpty() ? fallback : v;
    }

    private static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}

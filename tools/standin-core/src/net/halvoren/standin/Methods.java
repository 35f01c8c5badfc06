package net.halvoren.standin;

import java.io.File;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.UUID;

/**
 * The core protocol's methods as the stand-in answers them, with demo data. A method answers
 * its `ok` value or throws Failure with the `err` text. Add a method by adding a row to the
 * table in the constructor.
 */
final class Methods {
    static final String UNKNOWN = "unknown method";

    static final class Failure extends Exception {
        private static final long serialVersionUID = 1L;

        Failure(String text) {
            super(text);
        }
    }

    /** What a method may do besides answering. */
    interface Session {
        void push(String ev, Object d);

        /** Ends the process after the answer went out. */
        void quitAfterAnswer();
    }

    @FunctionalInterface
    interface Method {
        Object call(Map<String, Object> p, Session s) throws Failure;
    }

    private static final String[][] SERVERS = {
        {"3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01", "Северный предел", "north.halvoren.example:25565"},
        {"8b7e2d10-42c5-4f8a-a8f1-5d3c9e7b6a02", "Пепельные земли", "ash.halvoren.example:25565"},
        {"c4d9e6f3-1b2a-4e5d-9f8c-7a6b5c4d3e03", "Творческий", "build.halvoren.example:25566"},
    };

    private final Map<String, Method> table = new HashMap<>();
    private final String dataDir;
    private Map<String, Object> user;
    private DemoAuth demoAuth;

    Methods(String dataDir) {
        this.dataDir = dataDir == null ? "." : dataDir;
        table.put("init", (p, s) -> init(demoAuth.methods()));
        table.put("resume", (p, s) -> Json.obj("user", user));
        table.put("sysinfo", (p, s) -> sysinfo());
        table.put("info.links", (p, s) -> links());
        table.put("dirs", (p, s) -> dirs());
        table.put("selectAuth", (p, s) -> null);
        table.put("tryAuth", (p, s) -> {
            if (user == null) throw new Failure("auth.require");
            return user;
        });
        table.put("auth", (p, s) -> auth(p));
        table.put("logout", (p, s) -> {
            user = null;
            return null;
        });
        table.put("perm", (p, s) -> Boolean.FALSE);
        table.put("profiles", (p, s) -> profiles());
        table.put("skin", (p, s) -> Json.obj("skin", null, "avatar", null, "cape", null, "model", "default"));
        table.put("info.states", (p, s) -> states());
        table.put("ping", (p, s) -> ping(p));
        table.put("stats", (p, s) -> Json.list());
        table.put("core.check", (p, s) -> Boolean.FALSE);
        table.put("install", (p, s) -> install(p, s));
        table.put("cancel", (p, s) -> null);
        table.put("play", (p, s) -> play(p, s));
        table.put("terminate", (p, s) -> null);
        table.put("console.open", (p, s) -> Json.obj("unlocked", Boolean.FALSE));
        table.put("console.exec", (p, s) -> {
            s.push("console", Json.obj("text", "> " + p.getOrDefault("line", "")));
            return Json.obj("unlocked", Boolean.FALSE);
        });
        table.put("console.close", (p, s) -> null);
        DemoTelemetry.register(table);
        table.put("quit", (p, s) -> {
            s.quitAfterAnswer();
            return null;
        });
        demoAuth = DemoAuth.register(table, this.dataDir);
        DemoAccounts.register(table, this.dataDir, demoAuth);
        DemoSettings settings = DemoSettings.register(table, this.dataDir);
        DemoServers.register(table, this.dataDir, settings::clients, settings.fresh());
        DemoNews.register(table);
        DemoGame.register(table, settings::clients);
        DemoArchive.register(table, DemoBackups.register(table, settings::clients));
        DemoGifts.register(table, this.dataDir);
        DemoLinks.register(table);
        DemoNotices.register(table);
        DemoAccount.register(table, this.dataDir);
    }

    Object call(String method, Map<String, Object> p, Session s) throws Failure {
        Method m = table.get(method);
        if (m == null) throw new Failure(UNKNOWN);
        return m.call(p, s);
    }

    private static Map<String, Object> init(List<Object> methods) {
        return Json.obj(
            "methods", methods,
            "config", Json.obj(
                "defaultLocale", "ru",
                "disableOfflineMode", Boolean.FALSE,
                "defaultAfterLaunch", "hide",
                "newsURL", "https://halvoren.example/news",
                "supportURL", "https://halvoren.example/support",
                "cabinetURL", "https://halvoren.example/cabinet"),
            "offline", Boolean.FALSE,
            "selected", "std");
    }

    private static Map<String, Object> sysinfo() {
        Runtime rt = Runtime.getRuntime();
        return Json.obj(
            "os", System.getProperty("os.name"),
            "arch", System.getProperty("os.arch"),
            "cores", (long) rt.availableProcessors(),
            "maxMemoryMb", rt.maxMemory() / (1024 * 1024),
            "java", System.getProperty("java.version"));
    }

    private static Map<String, Object> links() {
        return Json.obj(
            "vote", "https://halvoren.example/vote",
            "cabinet", "https://halvoren.example/cabinet",
            "support", "https://halvoren.example/support",
            "discord", "https://discord.example/halvoren",
            "register", "https://halvoren.example/register",
            "forgot", "https://halvoren.example/forgot",
            "news", "https://halvoren.example/news");
    }

    private Map<String, Object> dirs() {
        File updates = new File(dataDir, "updates");
        return Json.obj(
            "updatesDir", updates.getPath(),
            "defaultUpdatesDir", updates.getPath(),
            "old", null,
            "free", new File(dataDir).getUsableSpace());
    }

    private Map<String, Object> auth(Map<String, Object> p) throws Failure {
        Object login = p.get("login");
        if (!(login instanceof String name) || name.isBlank()) throw new Failure("auth.wrongPassword");
        user = Json.obj(
            "username", name,
            "uuid", UUID.nameUUIDFromBytes(name.getBytes(java.nio.charset.StandardCharsets.UTF_8)).toString(),
            "permissions", Json.obj("admin", Boolean.FALSE));
        return user;
    }

    private static List<Object> profiles() {
        List<Object> out = Json.list();
        for (int i = 0; i < SERVERS.length; i++) {
            out.add(Json.obj(
                "uuid", SERVERS[i][0],
                "name", SERVERS[i][1],
                "address", SERVERS[i][2],
                "installed", i == 0,
                "sortIndex", (long) i,
                "dir", "server" + (i + 1),
                "properties", Json.obj("version", "1.20.1")));
        }
        return out;
    }

    private static Map<String, Object> states() {
        Map<String, Object> out = Json.obj();
        for (String[] server : SERVERS) out.put(server[0], Json.obj("state", "open"));
        return out;
    }

    private static Map<String, Object> ping(Map<String, Object> p) throws Failure {
        Object uuid = p.get("uuid");
        for (int i = 0; i < SERVERS.length; i++) {
            if (SERVERS[i][0].equals(uuid)) {
                long online = 12L + 17L * i;
                return Json.obj("online", online, "max", 100L, "players", Json.list("Ярослав", "Mira", "kettle"));
            }
        }
        throw new Failure("ping.unknownServer");
    }

    private static Object install(Map<String, Object> p, Session s) {
        Object uuid = p.get("uuid");
        Thread t = new Thread(() -> {
            long total = 48L * 1024 * 1024;
            s.push("phase", Json.obj("phase", "download"));
            for (long done = 0; done <= total; done += total / 8) {
                s.push("progress", Json.obj("current", done, "total", total));
                sleep(150);
            }
            s.push("phase", Json.obj("phase", "done"));
            s.push("profiles", profiles());
        }, "standin-install-" + uuid);
        t.setDaemon(true);
        t.start();
        return null;
    }

    private static Object play(Map<String, Object> p, Session s) {
        Thread t = new Thread(() -> {
            long pid = 40000L + (long) (Math.random() * 1000);
            s.push("game", Json.obj("state", "started", "pid", pid, "java", "17", "xmx", 4096L, "autoRam", Boolean.TRUE));
            sleep(300);
            s.push("game", Json.obj("state", "launched", "pid", pid));
            s.push("output", Json.obj("text", "[main/INFO]: Loading world"));
            sleep(1500);
            s.push("game", Json.obj("state", "finished", "pid", pid, "code", 0L));
        }, "standin-play");
        t.setDaemon(true);
        t.start();
        return null;
    }

    private static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}

package net.halvoren.standin;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.Supplier;

/**
 * The demo servers: profiles, pings that drift, one server that goes down for twenty seconds of
 * every minute, states, statistics, the info bundle, client fingerprints (one client gets an
 * update a minute and a half after the start), and each client's settings with optional mods.
 * A client is installed when its files are whole in the clients folder as the core uses it now,
 * so an install, a deletion or a move is seen after a restart too; a fresh data folder starts
 * with four clients laid out there. Saved client settings are written whole to
 * "standin-client-settings.json" in the data folder, and a restarted core takes them back.
 */
final class DemoServers {
    static final String SETTINGS_FILE = "standin-client-settings.json";
    private static final long MB = 1024L * 1024L;
    private static final long CYCLE_MS = 60_000;
    private static final long DOWN_MS = 20_000;

    /** One demo server: uuid, name, address, folder, version, pack memory hint, Java range, size. */
    private record Server(String uuid, String name, String address, String dir, String version, long ram,
                          long minJava, long maxJava, long sizeMb, String hvRam) {}

    private static final Server[] SERVERS = {
        new Server("3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01", "Vornhall Survival", "survival.halvoren.example:25565", "survival", "1.20.1", 3072, 17, 17, 310, null),
        new Server("8b7e2d10-42c5-4f8a-a8f1-5d3c9e7b6a02", "Oszillon Tech", "techno.halvoren.example:25565", "technomagic", "1.19.2", 0, 17, 21, 1840, "6144 - 8192"),
        new Server("c4d9e6f3-1b2a-4e5d-9f8c-7a6b5c4d3e03", "Drumagh Skyblock", "sky.halvoren.example:25566", "skyblock", "1.16.5", 2048, 8, 99, 240, null),
        new Server("5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c04", "Emberfall Anarchy", "anarchy.halvoren.example:25567", "anarchy", "1.12.2", 2048, 8, 8, 120, null),
        new Server("e7f8a9b0-c1d2-4e3f-9a4b-5c6d7e8f9a05", "Pixel Grove", "pixel.halvoren.example:25568", "pixelmon", "1.16.5", 4096, 8, 99, 2600, null),
        new Server("0d1e2f3a-4b5c-4d6e-8f7a-1b2c3d4e5f06", "Quiet Elm Lands 2", "games.halvoren.example:25569", "minigames", "1.20.4", 2048, 17, 99, 95, null),
    };
    /** Which servers have their client installed when the data folder is new. */
    private static final boolean[] INSTALLED = {true, true, true, false, false, true};
    private static final int DOWN = 3;
    private static final int UPDATING = 2;

    private final Path settingsFile;
    private final Supplier<Path> folder;
    private final long started = System.currentTimeMillis();
    private final long updateAfterMs = updateAfter();
    private final Map<String, Map<String, Object>> clients = new LinkedHashMap<>();
    private final Map<Object, Object> saved;

    private DemoServers(String dataDir, Supplier<Path> folder) {
        this.settingsFile = Path.of(dataDir, SETTINGS_FILE);
        this.folder = folder;
        this.saved = savedSettings(settingsFile);
    }

    /**
     * Adds the demo servers' methods to the table, replacing the plain ones. `folder` gives the
     * clients folder as the core uses it at the moment of asking; on a `fresh` data folder the
     * clients the demo starts with are laid out there.
     */
    static DemoServers register(Map<String, Methods.Method> table, String dataDir, Supplier<Path> folder, boolean fresh) {
        DemoServers d = new DemoServers(dataDir, folder);
        if (fresh) d.layInstalled();
        table.put("profiles", (p, s) -> d.profiles());
        table.put("ping", (p, s) -> d.ping(p));
        table.put("info.states", (p, s) -> d.states());
        table.put("stats", (p, s) -> d.stats());
        table.put("info.all", (p, s) -> d.infoAll());
        table.put("prints.watch", (p, s) -> d.prints());
        table.put("update.check", (p, s) -> d.updateCheck(p));
        table.put("settings", (p, s) -> d.settings(index(p)));
        table.put("saveSettings", (p, s) -> d.save(p));
        table.put("optionals.toggle", (p, s) -> d.toggle(p));
        table.put("optionals.save", (p, s) -> d.saveOptionals(p));
        table.put("optionals.set", (p, s) -> d.setOptionals(p));
        table.put("settings.scan", (p, s) -> scan());
        table.put("deleteClient", (p, s) -> d.delete(p));
        if ("signed-in".equals(System.getenv("HV_STANDIN_SCENARIO"))) resumeSignedIn(table);
        return d;
    }

    /** When the updating client's new fingerprint comes, from HV_STANDIN_UPDATE_MS (default 90 s). */
    private static long updateAfter() {
        try {
            return Math.max(0L, Long.parseLong(System.getenv().getOrDefault("HV_STANDIN_UPDATE_MS", "90000").trim()));
        } catch (NumberFormatException e) {
            return 90_000L;
        }
    }

    private void layInstalled() {
        for (int i = 0; i < SERVERS.length; i++) {
            if (!INSTALLED[i]) continue;
            try {
                DemoDownloads.lay(folder.get().resolve(SERVERS[i].dir));
            } catch (IOException e) {
                System.err.println("standin core: cannot lay out the client of " + SERVERS[i].name + ": " + e.getMessage());
            }
        }
    }

    /** Whether the server's client is installed in the clients folder now. */
    private boolean installed(int i) {
        return DemoDownloads.installed(folder.get().resolve(SERVERS[i].dir));
    }

    /** The client settings an earlier run saved, by uuid; empty when there are none that read. */
    private static Map<Object, Object> savedSettings(Path file) {
        Map<Object, Object> out = new LinkedHashMap<>();
        try {
            if (Json.parse(Files.readString(file, StandardCharsets.UTF_8)) instanceof Map<?, ?> m) out.putAll(m);
        } catch (IOException | Json.ParseException e) {
            // None saved.
        }
        return out;
    }

    /** A player the core kept signed in: "tryAuth" answers them until the first "logout". */
    private static void resumeSignedIn(Map<String, Methods.Method> table) {
        Map<String, Object> player = Json.obj("username", "Mira", "uuid", "9d3f6a2e-1c4b-3e5d-8f7a-6b5c4d3e2f10",
            "permissions", Json.obj("admin", Boolean.FALSE));
        boolean[] out = {false};
        Methods.Method tryAuth = table.get("tryAuth");
        Methods.Method logout = table.get("logout");
        table.put("tryAuth", (p, s) -> out[0] ? tryAuth.call(p, s) : player);
        table.put("logout", (p, s) -> {
            out[0] = true;
            return logout.call(p, s);
        });
    }

    private static int index(Map<String, Object> p) throws Methods.Failure {
        Object uuid = p.get("uuid");
        for (int i = 0; i < SERVERS.length; i++) if (SERVERS[i].uuid.equals(uuid)) return i;
        throw new Methods.Failure("unknown profile");
    }

    private long elapsed() {
        return System.currentTimeMillis() - started;
    }

    private boolean down() {
        return elapsed() % CYCLE_MS < DOWN_MS;
    }

    private List<Object> profiles() {
        List<Object> out = Json.list();
        for (int i = 0; i < SERVERS.length; i++) {
            Server sv = SERVERS[i];
            Map<String, Object> props = Json.obj("version", sv.version);
            if (sv.hvRam != null) props.put("hv.ram", sv.hvRam);
            if (i == DOWN) props.put("hv.restart", "true");
            DemoLooks.properties(i, props);
            Map<String, Object> profile = Json.obj(
                "uuid", sv.uuid, "name", sv.name, "address", sv.address, "installed", installed(i),
                "sortIndex", (long) i, "version", sv.version, "dir", sv.dir, "minJava", sv.minJava,
                "maxJava", sv.maxJava, "properties", props, "description", "Демо-сервер " + sv.name);
            if (sv.ram > 0) profile.put("ram", sv.ram);
            out.add(profile);
        }
        return out;
    }

    private Map<String, Object> ping(Map<String, Object> p) throws Methods.Failure {
        int i = index(p);
        if (i == DOWN && down()) throw new Methods.Failure("timeout");
        long minute = elapsed() / 15_000;
        long online = 5 + (i * 37 + minute * 7) % 90;
        List<Object> players = Json.list();
        String[] names = {"Ярослав", "Mira", "kettle", "Зоряна", "Steve_07", "ored"};
        for (int k = 0; k < Math.min(online, names.length); k++) players.add(names[(k + i) % names.length]);
        return Json.obj("online", online, "max", 100L + 50L * i, "players", players);
    }

    private Map<String, Object> states() {
        Map<String, Object> out = Json.obj();
        for (int i = 0; i < SERVERS.length; i++) out.put(SERVERS[i].uuid, DemoLooks.state(i, i == DOWN && down() ? "restart" : "open"));
        return out;
    }

    private List<Object> stats() {
        long now = System.currentTimeMillis() / 1000;
        return Json.list(
            Json.obj("profileUUID", SERVERS[0].uuid, "profile", SERVERS[0].name, "rank", "Житель", "rankBg", "#3a6b35",
                "rankEnd", now + 12 * 86_400, "playTime", 183_600L, "lastJoin", "2026-12-10", "wipeDate", DemoNews.wipeSoon(), "hide", Json.list()),
            Json.obj("profile", SERVERS[1].name, "rank", "Маг", "rankBg", "linear-gradient(90deg, #4b2a7a, #8a3ab9)",
                "playTime", 41_200L, "lastJoin", "2026-11-28", "hide", Json.list("rankEnd")));
    }

    private Map<String, Object> prints() {
        Map<String, Object> out = Json.obj();
        for (int i = 0; i < SERVERS.length; i++) {
            if (!installed(i)) continue;
            boolean newer = i == UPDATING && elapsed() >= updateAfterMs;
            out.put(SERVERS[i].uuid, SERVERS[i].dir + (newer ? "-v2" : "-v1"));
        }
        return out;
    }

    private Map<String, Object> infoAll() {
        Map<String, Object> sizes = Json.obj();
        for (Server sv : SERVERS) sizes.put(sv.uuid, sv.sizeMb * MB);
        return Json.obj(
            "news", DemoNews.news(), "reminders", DemoNews.reminders(),
            "sizes", sizes,
            "links", Json.obj("vote", "https://halvoren.example/vote"),
            "backup", Json.obj("keep", 5L),
            "window", Json.obj("disableOfflineMode", Boolean.FALSE, "defaultAfterLaunch", "tray"),
            "looks", DemoLooks.looks(uuids()),
            "states", states(),
            "theme", Json.obj("on", Boolean.FALSE, "attr", "winter"),
            "prints", prints(),
            "notices", DemoNotices.notices());
    }

    private static List<String> uuids() {
        List<String> out = new ArrayList<>();
        for (Server sv : SERVERS) out.add(sv.uuid);
        return out;
    }

    private Map<String, Object> updateCheck(Map<String, Object> p) throws Methods.Failure {
        int i = index(p);
        if (!installed(i)) return Json.obj("installed", Boolean.FALSE);
        if (i == UPDATING && elapsed() >= updateAfterMs) {
            return Json.obj("installed", Boolean.TRUE, "files", 42L, "bytes", 187L * MB, "approx", Boolean.FALSE);
        }
        return Json.obj("installed", Boolean.TRUE);
    }

    // --- client settings -------------------------------------------------------------------

    private static Map<String, Object> mod(String name, String description, boolean def, String category,
                                           List<Object> group, List<Object> deps, Object... more) {
        Map<String, Object> m = Json.obj("name", name, "description", description, "enabled", def, "def", def,
            "visible", Boolean.TRUE, "available", Boolean.TRUE, "limited", Boolean.FALSE, "group", group,
            "dependencies", deps, "conflicts", Json.list(), "depth", deps.isEmpty() ? 1L : 2L);
        if (category != null) m.put("category", category);
        for (int k = 0; k + 1 < more.length; k += 2) m.put((String) more[k], more[k + 1]);
        return m;
    }

    private static List<Object> demoMods(int i) {
        if (i == 1 || i == 4) {
            return Json.list(
                mod("JEI", "Рецепты и поиск предметов", true, null, Json.list(), Json.list()),
                mod("Sodium", "Быстрая отрисовка", true, "Графика", Json.list("OptiFine", "Embeddium"), Json.list()),
                mod("OptiFine", "Настройки графики и шейдеры", false, "Графика", Json.list("Sodium", "Embeddium"), Json.list()),
                mod("Embeddium", "Сборка Sodium для Forge", false, "Графика", Json.list("Sodium", "OptiFine"), Json.list()),
                mod("Iris Shaders", "Шейдеры поверх Sodium", false, "Графика", Json.list(), Json.list("Sodium")),
                mod("Xaero's Minimap", "Миникарта в углу экрана", true, "Карты", Json.list("JourneyMap"), Json.list()),
                mod("JourneyMap", "Карта мира в браузере", false, "Карты", Json.list("Xaero's Minimap"), Json.list()),
                mod("Simple Voice Chat", "Голосовой чат рядом с игроками", false, "Общение", Json.list(), Json.list(), "limited", Boolean.TRUE),
                mod("Replay Mod", "Запись и просмотр игры", false, "Общение", Json.list(), Json.list(), "available", Boolean.FALSE, "needs", "ранг VIP"));
        }
        if (i == 0 || i == 2) {
            return Json.list(
                mod("Xaero's Minimap", "Миникарта в углу экрана", true, null, Json.list(), Json.list()),
                mod("AppleSkin", "Сытость и насыщение на полосе еды", false, null, Json.list(), Json.list()));
        }
        return Json.list();
    }

    @SuppressWarnings("unchecked")
    private Map<String, Object> client(int i) {
        return clients.computeIfAbsent(SERVERS[i].uuid, u -> {
            Map<String, Object> c = new LinkedHashMap<>();
            c.put("ramMb", 0L);
            c.put("java", null);
            c.put("flags", Json.obj("AUTO_ENTER", Boolean.FALSE, "FULLSCREEN", Boolean.FALSE, "LINUX_WAYLAND_SUPPORT", Boolean.FALSE, "DEBUG_SKIP_FILE_MONITOR", Boolean.FALSE));
            c.put("optionals", demoMods(i));
            c.put("optionalsChanged", Boolean.FALSE);
            // What an earlier run saved for this client comes back.
            if (saved.get(u) instanceof Map<?, ?> was) {
                if (was.get("ramMb") instanceof Number n) c.put("ramMb", Math.max(0L, n.longValue()));
                if (was.get("java") instanceof String j) c.put("java", j);
                if (was.get("flags") instanceof Map<?, ?> f) {
                    Map<String, Object> flags = (Map<String, Object>) c.get("flags");
                    for (Map.Entry<?, ?> e : f.entrySet()) {
                        if (flags.containsKey(String.valueOf(e.getKey()))) flags.put(String.valueOf(e.getKey()), Boolean.TRUE.equals(e.getValue()));
                    }
                }
                if (was.get("optionals") instanceof List<?> on) {
                    for (Map<String, Object> m : mods(c)) m.put("enabled", on.contains(m.get("name")));
                }
            }
            return c;
        });
    }

    private Map<String, Object> settings(int i) {
        Map<String, Object> c = client(i);
        Server sv = SERVERS[i];
        Map<String, Object> out = Json.obj(
            "uuid", sv.uuid, "ramMb", c.get("ramMb"), "totalRamMb", 16384L, "maxRamMb", 16384L,
            "safeRamMb", 12288L, "autoRamMb", i == 1 ? 6144L : 4096L,
            "flags", c.get("flags"), "canSkipFileMonitor", Boolean.FALSE,
            "java", c.get("java"), "recommendedJava", javaPath(sv.minJava <= 8 && sv.maxJava == 8 ? 8 : 17),
            "javaList", javaList(sv), "optionals", c.get("optionals"), "optionalsChanged", c.get("optionalsChanged"));
        if (i == 1) out.put("recRam", Json.list(6144L, 8192L));
        return out;
    }

    private static String javaPath(long version) {
        return "/usr/lib/jvm/java-" + version + "-openjdk-amd64";
    }

    private static List<Object> javaList(Server sv) {
        List<Object> out = Json.list();
        for (long v : new long[] {8, 17, 21}) {
            boolean ok = v >= sv.minJava && v <= sv.maxJava;
            long rec = sv.maxJava == 8 ? 8 : 17;
            out.add(Json.obj("path", javaPath(v), "version", Long.toString(v), "recommended", v == rec, "compatible", ok));
        }
        return out;
    }

    @SuppressWarnings("unchecked")
    private Map<String, Object> save(Map<String, Object> p) throws Methods.Failure {
        int i = index(p);
        Map<String, Object> c = client(i);
        if (p.get("ramMb") instanceof Number n) c.put("ramMb", Math.max(0L, n.longValue()));
        if (p.containsKey("java")) c.put("java", p.get("java") instanceof String s ? s : null);
        if (p.get("flags") instanceof Map<?, ?> f) {
            Map<String, Object> flags = (Map<String, Object>) c.get("flags");
            for (Map.Entry<?, ?> e : f.entrySet()) {
                if (flags.containsKey(String.valueOf(e.getKey()))) flags.put(String.valueOf(e.getKey()), Boolean.TRUE.equals(e.getValue()));
            }
        }
        record();
        return settings(i);
    }

    @SuppressWarnings("unchecked")
    private static List<Map<String, Object>> mods(Map<String, Object> c) {
        return (List<Map<String, Object>>) (List<?>) c.get("optionals");
    }

    private static Map<String, Object> find(List<Map<String, Object>> mods, Object name) {
        for (Map<String, Object> m : mods) if (m.get("name").equals(name)) return m;
        return null;
    }

    /** Switches one mod: its alternatives go off, its dependencies on, mods needing it off. */
    private static void apply(List<Map<String, Object>> mods, Map<String, Object> m, boolean on) {
        m.put("enabled", on);
        if (on) {
            for (Object alt : (List<?>) m.get("group")) {
                Map<String, Object> other = find(mods, alt);
                if (other != null && Boolean.TRUE.equals(other.get("enabled"))) apply(mods, other, false);
            }
            for (Object dep : (List<?>) m.get("dependencies")) {
                Map<String, Object> other = find(mods, dep);
                if (other != null && !Boolean.TRUE.equals(other.get("enabled"))) apply(mods, other, true);
            }
        } else {
            for (Map<String, Object> other : mods) {
                if (Boolean.TRUE.equals(other.get("enabled")) && ((List<?>) other.get("dependencies")).contains(m.get("name"))) apply(mods, other, false);
            }
        }
    }

    private Object toggle(Map<String, Object> p) throws Methods.Failure {
        Map<String, Object> c = client(index(p));
        Map<String, Object> m = find(mods(c), p.get("name"));
        if (m == null) throw new Methods.Failure("unknown optional");
        if (!Boolean.TRUE.equals(m.get("available")) || Boolean.TRUE.equals(m.get("limited"))) throw new Methods.Failure("optional locked");
        apply(mods(c), m, Boolean.TRUE.equals(p.get("enabled")));
        c.put("optionalsChanged", Boolean.TRUE);
        return null;
    }

    private Map<String, Object> saveOptionals(Map<String, Object> p) throws Methods.Failure {
        int i = index(p);
        client(i).put("optionalsChanged", Boolean.FALSE);
        record();
        return settings(i);
    }

    private Map<String, Object> setOptionals(Map<String, Object> p) throws Methods.Failure {
        int i = index(p);
        List<?> wanted = p.get("enabled") instanceof List<?> l ? l : List.of();
        List<Map<String, Object>> mods = mods(client(i));
        for (Map<String, Object> m : mods) {
            if (Boolean.TRUE.equals(m.get("available")) && !Boolean.TRUE.equals(m.get("limited"))) m.put("enabled", wanted.contains(m.get("name")));
        }
        record();
        return settings(i);
    }

    private static Map<String, Object> scan() {
        return Json.obj("groups", Json.obj(
            "settings", Json.obj("files", 14L, "bytes", 61_440L),
            "screenshots", Json.obj("files", 6L, "bytes", 9L * MB),
            "saves", Json.obj("files", 0L, "bytes", 0L),
            "resourcepacks", Json.obj("files", 2L, "bytes", 34L * MB),
            "shaderpacks", Json.obj("files", 0L, "bytes", 0L)));
    }

    private Map<String, Object> delete(Map<String, Object> p) throws Methods.Failure {
        int i = index(p);
        clients.remove(SERVERS[i].uuid);
        saved.remove(SERVERS[i].uuid);
        record();
        boolean keep = !Boolean.FALSE.equals(p.get("keepSettings"));
        List<?> kept = p.get("keep") instanceof List<?> l ? l : List.of();
        return Json.obj("backup", keep ? 1L : 0L, "shots", kept.contains("screenshots") ? 6L : 0L);
    }

    /** Writes every client's saved settings, whole, through a temporary file. */
    private void record() {
        Map<String, Object> out = new LinkedHashMap<>();
        // Clients not asked for in this run keep what an earlier run saved.
        for (Map.Entry<Object, Object> e : saved.entrySet()) {
            if (!clients.containsKey(String.valueOf(e.getKey()))) out.put(String.valueOf(e.getKey()), e.getValue());
        }
        for (Map.Entry<String, Map<String, Object>> e : clients.entrySet()) {
            List<Object> on = new ArrayList<>();
            for (Map<String, Object> m : mods(e.getValue())) if (Boolean.TRUE.equals(m.get("enabled"))) on.add(m.get("name"));
            out.put(e.getKey(), Json.obj("ramMb", e.getValue().get("ramMb"), "java", e.getValue().get("java"),
                "flags", e.getValue().get("flags"), "optionals", on));
        }
        try {
            Path tmp = settingsFile.resolveSibling(SETTINGS_FILE + ".tmp");
            Files.createDirectories(settingsFile.getParent());
            Files.writeString(tmp, Json.write(out), StandardCharsets.UTF_8);
            Files.move(tmp, settingsFile, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException e) {
            System.err.println("standin core: could not record client settings: " + e.getMessage());
        }
    }
}

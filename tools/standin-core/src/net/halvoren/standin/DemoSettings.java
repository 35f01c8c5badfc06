package net.halvoren.standin;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;

/**
 * The demo's clients folder, client settings and console. The clients folder starts as "updates"
 * in the data folder (HV_SHELL_DATA) with one small demo client in it; "setUpdatesDir" moves its
 * contents for real, and the folder chosen is kept in "standin-dirs.json" of the data folder, so
 * that a restarted core uses it again. Only the folder this core itself uses is ever moved or
 * emptied: any other source is refused.
 *
 * Scenarios (HV_STANDIN_SCENARIO): "signed-in" resumes a signed-in demo user at "tryAuth";
 * "console-right" does too and also unlocks the console. Without "console-right" every
 * "console.exec" is refused with "console.locked".
 */
final class DemoSettings {
    private static final String[] CLIENT_DIRS = {"server1", "server2", "server3"};
    private static final String[] CLIENT_TITLES = {"Северный предел", "Пепельные земли", "Творческий"};

    static final String DIRS_FILE = "standin-dirs.json";

    private final Path data;
    private final Path defaultDir;
    private final boolean fresh;
    private volatile Path updates;
    private final boolean unlocked;
    private boolean signedIn;
    private final Map<String, Map<String, Object>> clientSettings = new HashMap<>();

    private DemoSettings(String dataDir, String scenario) {
        data = Path.of(dataDir).toAbsolutePath().normalize();
        defaultDir = data.resolve("updates");
        Path kept = keptDir();
        fresh = kept == null && !Files.exists(defaultDir);
        updates = kept != null ? kept : defaultDir;
        unlocked = "console-right".equals(scenario);
        signedIn = unlocked || "signed-in".equals(scenario);
        seedDemoClient();
    }

    /** The clients folder as the core uses it now. */
    Path clients() {
        return updates;
    }

    /** Whether this is the data folder's first start: no clients folder was ever made or chosen. */
    boolean fresh() {
        return fresh;
    }

    /** The clients folder an earlier run chose, or null. */
    private Path keptDir() {
        try {
            if (Json.parse(Files.readString(data.resolve(DIRS_FILE), StandardCharsets.UTF_8)) instanceof Map<?, ?> m
                && m.get("updatesDir") instanceof String at && Path.of(at).isAbsolute()) {
                return Path.of(at).normalize();
            }
        } catch (IOException | Json.ParseException | java.nio.file.InvalidPathException e) {
            // None kept: the default folder.
        }
        return null;
    }

    private void keepDir(Path dir) {
        try {
            Path tmp = data.resolve(DIRS_FILE + ".tmp");
            Files.createDirectories(data);
            Files.writeString(tmp, Json.write(Json.obj("updatesDir", dir.toString())), StandardCharsets.UTF_8);
            Files.move(tmp, data.resolve(DIRS_FILE), StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException e) {
            System.err.println("standin core: could not keep the clients folder: " + e.getMessage());
        }
    }

    /** Adds the methods of this class to the table (replacing the plain ones it improves on). */
    static DemoSettings register(Map<String, Methods.Method> table, String dataDir) {
        String scenario = System.getenv("HV_STANDIN_SCENARIO");
        DemoSettings d = new DemoSettings(dataDir, scenario == null ? "normal" : scenario);
        table.put("dirs", (p, s) -> d.dirs(false));
        table.put("setUpdatesDir", (p, s) -> d.setUpdatesDir(p, s));
        table.put("storage", (p, s) -> d.storage());
        table.put("storage.check", (p, s) -> d.check(text(p, "path")));
        table.put("storage.scan", (p, s) -> Json.list());
        table.put("deleteAllClients", (p, s) -> d.deleteAll());
        table.put("settings", (p, s) -> d.clientSettings(text(p, "uuid")));
        table.put("saveSettings", (p, s) -> d.saveClientSettings(p));
        table.put("console.open", (p, s) -> Json.obj("unlocked", d.unlocked));
        table.put("console.exec", (p, s) -> d.exec(text(p, "line"), s));
        if (d.signedIn) {
            Methods.Method plainLogout = table.get("logout");
            table.put("tryAuth", (p, s) -> {
                if (!d.signedIn) throw new Methods.Failure("auth.require");
                return Json.obj("username", "demo", "uuid", "8f5a3c2e-0d1b-4c6f-9e7a-5b4c3d2e1f00",
                        "permissions", Json.obj("admin", Boolean.FALSE));
            });
            table.put("perm", (p, s) -> Boolean.TRUE);
            table.put("logout", (p, s) -> {
                d.signedIn = false;
                return plainLogout.call(p, s);
            });
        }
        return d;
    }

    private static String text(Map<String, Object> p, String key) {
        return p.get(key) instanceof String v && !v.isEmpty() ? v : null;
    }

    private void seedDemoClient() {
        // Once per data folder: a restarted core finds the folder (perhaps emptied by a move).
        Path client = defaultDir.resolve(CLIENT_DIRS[0]);
        try {
            if (!Files.exists(defaultDir)) {
                Files.createDirectories(client);
                Files.writeString(client.resolve("version.txt"), "1.20.1 demo client\n", StandardCharsets.UTF_8);
            }
        } catch (IOException e) {
            System.err.println("standin core: cannot seed the demo client: " + e.getMessage());
        }
    }

    private Map<String, Object> dirs(boolean restart) {
        return Json.obj(
            "updatesDir", updates.toString(),
            "defaultUpdatesDir", defaultDir.toString(),
            "old", null,
            "free", freeAt(updates),
            "restart", restart);
    }

    private static long freeAt(Path p) {
        for (Path at = p; at != null; at = at.getParent()) {
            if (Files.isDirectory(at)) return new File(at.toString()).getUsableSpace();
        }
        return 0L;
    }

    private Map<String, Object> place(Path p, String kind) {
        List<Object> clients = Json.list();
        for (int i = 0; i < CLIENT_DIRS.length; i++) {
            if (Files.isDirectory(p.resolve(CLIENT_DIRS[i]))) clients.add(Json.obj("title", CLIENT_TITLES[i]));
        }
        String bad = null;
        if (!p.equals(updates) && p.startsWith(updates)) bad = "inside";
        else if (Files.exists(p) && !Files.isWritable(p)) bad = "denied";
        String text = p.toString();
        return Json.obj(
            "path", text,
            "kind", kind,
            "exists", Files.isDirectory(p),
            "bad", bad,
            "roaming", Boolean.FALSE,
            "ascii", text.chars().allMatch(c -> c >= 0x20 && c < 0x7f),
            "free", freeAt(p),
            "clients", clients);
    }

    private Map<String, Object> storage() {
        return Json.obj(
            "old", null,
            "def", place(defaultDir, "default"),
            "suggested", place(data.resolve("clients"), "suggested"),
            "disks", Json.list());
    }

    private Map<String, Object> check(String path) throws Methods.Failure {
        return place(absolute(path), "own");
    }

    private static Path absolute(String path) throws Methods.Failure {
        if (path == null || path.isBlank()) throw new Methods.Failure("storage.noPath");
        Path p = Path.of(path);
        if (!p.isAbsolute()) throw new Methods.Failure("storage.notAbsolute");
        return p.normalize();
    }

    /** Switches the clients folder; with `move` the current folder's clients go along. */
    private Map<String, Object> setUpdatesDir(Map<String, Object> p, Methods.Session s) throws Methods.Failure {
        Path target = absolute(text(p, "path"));
        boolean move = Boolean.TRUE.equals(p.get("move"));
        String from = text(p, "from");
        if (from != null && !absolute(from).equals(updates)) throw new Methods.Failure("storage.notOurs");
        if (target.equals(updates)) return dirs(false);
        if (target.startsWith(updates)) throw new Methods.Failure("storage.inside");
        try {
            Files.createDirectories(target);
            if (move) moveClients(updates, target, s);
        } catch (IOException e) {
            throw new Methods.Failure("storage.moveFailed: " + e.getMessage());
        }
        updates = target;
        keepDir(target);
        return dirs(true);
    }

    private static void moveClients(Path from, Path to, Methods.Session s) throws IOException, Methods.Failure {
        if (!Files.isDirectory(from)) return;
        List<Path> entries = new ArrayList<>();
        try (DirectoryStream<Path> in = Files.newDirectoryStream(from)) {
            for (Path e : in) entries.add(e);
        }
        for (Path e : entries) {
            if (Files.exists(to.resolve(e.getFileName().toString()))) {
                throw new Methods.Failure("storage.targetHolds " + e.getFileName());
            }
        }
        long total = entries.size();
        long done = 0;
        s.push("progress", Json.obj("current", done, "total", total));
        for (Path e : entries) {
            Path dest = to.resolve(e.getFileName().toString());
            try {
                Files.move(e, dest, StandardCopyOption.ATOMIC_MOVE);
            } catch (IOException crossDevice) {
                copyTree(e, dest);
                deleteTree(e);
            }
            s.push("progress", Json.obj("current", ++done, "total", total));
        }
    }

    private static void copyTree(Path from, Path to) throws IOException {
        try (Stream<Path> all = Files.walk(from)) {
            for (Path src : (Iterable<Path>) all::iterator) {
                Path dest = to.resolve(from.relativize(src).toString());
                if (Files.isDirectory(src)) Files.createDirectories(dest);
                else Files.copy(src, dest, StandardCopyOption.COPY_ATTRIBUTES);
            }
        }
    }

    private static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root)) return;
        try (Stream<Path> all = Files.walk(root)) {
            for (Path p : (Iterable<Path>) all.sorted(Comparator.reverseOrder())::iterator) Files.delete(p);
        }
    }

    private Map<String, Object> deleteAll() throws Methods.Failure {
        try {
            for (String dir : CLIENT_DIRS) deleteTree(updates.resolve(dir));
        } catch (IOException e) {
            throw new Methods.Failure("delete failed: " + e.getMessage());
        }
        return Json.obj("backups", null, "shots", null);
    }

    private Map<String, Object> clientSettings(String uuid) throws Methods.Failure {
        if (uuid == null) throw new Methods.Failure("settings.noUuid");
        return clientSettings.computeIfAbsent(uuid, u -> Json.obj(
            "uuid", u,
            "ramMb", 0L,
            "totalRamMb", 16384L,
            "maxRamMb", 16384L,
            "safeRamMb", 12288L,
            "autoRamMb", 4096L,
            "flags", Json.obj("AUTO_ENTER", Boolean.FALSE, "FULLSCREEN", Boolean.FALSE)));
    }

    private Map<String, Object> saveClientSettings(Map<String, Object> p) throws Methods.Failure {
        Map<String, Object> now = clientSettings(text(p, "uuid"));
        for (Map.Entry<String, Object> e : p.entrySet()) {
            if (!"uuid".equals(e.getKey())) now.put(e.getKey(), e.getValue());
        }
        System.out.println("standin core: saved settings of " + now.get("uuid") + ": " + Json.write(now));
        System.out.flush();
        return now;
    }

    /** One console line: refused while locked; "help" and "echo" when unlocked. */
    private Map<String, Object> exec(String line, Methods.Session s) throws Methods.Failure {
        if (!unlocked) throw new Methods.Failure("console.locked");
        String cmd = line == null ? "" : line.trim();
        if (cmd.equals("help")) {
            s.push("console", Json.obj("text", "commands: help, echo <text>, version"));
        } else if (cmd.startsWith("echo ")) {
            s.push("console", Json.obj("text", cmd.substring(5)));
        } else if (cmd.equals("version")) {
            s.push("console", Json.obj("text", "standin core " + Main.VERSION));
        } else {
            s.push("console", Json.obj("text", "unknown command: " + cmd));
        }
        return Json.obj("unlocked", Boolean.TRUE);
    }
}

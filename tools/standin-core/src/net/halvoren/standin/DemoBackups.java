package net.halvoren.standin;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Collection;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.function.Supplier;
import java.util.stream.Stream;

/**
 * Copies of the demo clients' settings and the stores of their folders, as real files under
 * ".hv-backups" in the clients folder (wherever that folder is now): a copy is
 * "copies/{id}/files/..." with "meta.json" (reason, date, the optional mods that were on, and for
 * a safety copy the files and folders the operation was about to create); a store is
 * "stores/{kind}/..." kept when a client was deleted. A copy is made under a hidden name and
 * takes its id only when whole, so a failed one never shows. A restore first copies the current
 * files it replaces ("beforeRestore") and answers that copy's id as the undo; restoring a whole
 * safety copy also removes what its operation created, so the folder is as it was.
 */
final class DemoBackups {
    private final Supplier<Path> folder;
    private final Map<String, Methods.Method> table;
    private long last;

    private DemoBackups(Supplier<Path> folder, Map<String, Methods.Method> table) {
        this.folder = folder;
        this.table = table;
    }

    /** The clients folder as the core uses it now: a moved folder is followed. */
    private Path clients() {
        return folder.get().toAbsolutePath().normalize();
    }

    static DemoBackups register(Map<String, Methods.Method> table, Supplier<Path> folder) {
        DemoBackups d = new DemoBackups(folder, table);
        Methods.Method delete = table.get("deleteClient");
        Methods.Method deleteAllPlain = table.get("deleteAllClients");
        table.put("backup.make", (p, s) -> d.make(d.profile(p), DemoFiles.text(p, "reason"), null));
        table.put("backup.list", (p, s) -> d.list(d.profile(p)));
        table.put("backup.restore", (p, s) -> d.restore(d.profile(p), DemoFiles.text(p, "id"), p.get("files")));
        table.put("backup.store", (p, s) -> d.bringBack(d.profile(p), DemoFiles.text(p, "kind")));
        table.put("backup.shots", (p, s) -> d.bringBack(d.profile(p), "screenshots"));
        table.put("settings.scan", (p, s) -> d.scan(d.profile(p)));
        table.put("deleteClient", (p, s) -> d.delete(d.profile(p), p, s, delete, "delete"));
        table.put("deleteAllClients", (p, s) -> d.deleteAll(p, s, delete, deleteAllPlain));
        Path clients = d.clients();
        for (Object o : d.profiles()) {
            if (o instanceof Map<?, ?> m && Boolean.TRUE.equals(m.get("installed")) && m.get("dir") instanceof String dir) {
                DemoFiles.seed(clients.resolve(dir), String.valueOf(m.get("name")), String.valueOf(m.get("version")), dir.hashCode());
            }
        }
        return d;
    }

    /** One demo profile, as {uuid, name, version, dir}. */
    record Profile(String uuid, String name, String version, String dir) {}

    private List<?> profiles() {
        try {
            return table.get("profiles").call(Map.of(), null) instanceof List<?> l ? l : List.of();
        } catch (Methods.Failure e) {
            return List.of();
        }
    }

    Profile profile(Map<String, Object> p) throws Methods.Failure {
        return profile(DemoFiles.text(p, "uuid"));
    }

    Profile profile(String uuid) throws Methods.Failure {
        for (Object o : profiles()) {
            if (o instanceof Map<?, ?> m && uuid.equals(m.get("uuid")) && m.get("dir") instanceof String dir && !dir.contains("/") && !dir.contains("..")) {
                return new Profile(uuid, String.valueOf(m.get("name")), String.valueOf(m.get("version")), dir);
            }
        }
        throw new Methods.Failure("unknown profile");
    }

    Path client(Profile p) {
        return clients().resolve(p.dir());
    }

    private Path home(Profile p) {
        return clients().resolve(".hv-backups").resolve(p.dir());
    }

    private synchronized String newId() {
        long now = Math.max(System.currentTimeMillis(), last + 1);
        last = now;
        return "c" + now;
    }

    /** The optional mods on in the client now. */
    List<String> mods(Profile p) {
        List<String> on = new ArrayList<>();
        try {
            if (table.get("settings").call(Map.of("uuid", p.uuid()), null) instanceof Map<?, ?> s && s.get("optionals") instanceof List<?> l) {
                for (Object o : l) if (o instanceof Map<?, ?> m && Boolean.TRUE.equals(m.get("enabled"))) on.add(String.valueOf(m.get("name")));
            }
        } catch (Methods.Failure e) {
            // A copy without the mod choice.
        }
        return on;
    }

    /** Copies the client's settings files (or only `only`) under a new id; null when there was nothing to copy. */
    String make(Profile p, String reason, List<String> only) throws Methods.Failure {
        Path root = client(p);
        try {
            List<String> files = only != null ? only : DemoFiles.files(root, DemoFiles::isSetting);
            return safety(p, reason, files, List.of());
        } catch (IOException e) {
            throw new Methods.Failure("backup: the copy was not made: " + e.getMessage());
        }
    }

    /**
     * A copy of the listed files that exist in the client now, noting the `created` ones (files
     * the operation will write that are not there yet) so that restoring the copy removes them
     * again. Made whole or not at all; null when there is neither a file to keep nor one to note.
     */
    String safety(Profile p, String reason, Collection<String> replaced, Collection<String> created) throws Methods.Failure {
        Path root = client(p);
        List<String> files = new ArrayList<>();
        for (String r : new TreeSet<>(replaced)) if (Files.isRegularFile(root.resolve(r), LinkOption.NOFOLLOW_LINKS)) files.add(r);
        List<Object> added = Json.list();
        Set<String> addedDirs = new TreeSet<>();
        for (String r : new TreeSet<>(created)) {
            if (Files.exists(root.resolve(r), LinkOption.NOFOLLOW_LINKS)) continue;
            added.add(r);
            for (Path d = Path.of(r).getParent(); d != null && !Files.exists(root.resolve(d.toString()), LinkOption.NOFOLLOW_LINKS); d = d.getParent()) {
                addedDirs.add(d.toString().replace('\\', '/'));
            }
        }
        if (files.isEmpty() && added.isEmpty()) return null;
        String id = newId();
        Path copies = home(p).resolve("copies");
        Path part = copies.resolve(".part-" + id);
        try {
            Files.createDirectories(part.resolve("files"));
            for (String r : files) DemoFiles.copy(root.resolve(r), part.resolve("files").resolve(r));
            Files.writeString(part.resolve("meta.json"), Json.write(Json.obj("reason", reason, "created", Instant.now().toString(),
                "optionals", new ArrayList<Object>(mods(p)), "added", added, "addedDirs", new ArrayList<Object>(addedDirs))), StandardCharsets.UTF_8);
            Files.move(part, copies.resolve(id), StandardCopyOption.ATOMIC_MOVE);
            return id;
        } catch (IOException e) {
            try {
                DemoFiles.deleteTree(part);
            } catch (IOException left) {
                System.err.println("standin core: a failed copy stays at " + part + ": " + left.getMessage());
            }
            throw new Methods.Failure("backup: the copy was not made: " + e.getMessage());
        }
    }

    /** A copy's meta, or null when it has none that reads. */
    private static Map<?, ?> meta(Path copy) {
        try {
            return Json.parse(Files.readString(copy.resolve("meta.json"), StandardCharsets.UTF_8)) instanceof Map<?, ?> m ? m : null;
        } catch (IOException | Json.ParseException e) {
            return null;
        }
    }

    private Map<String, Object> list(Profile p) throws Methods.Failure {
        List<Object> copies = Json.list();
        Path dir = home(p).resolve("copies");
        try {
            if (Files.isDirectory(dir)) {
                List<Path> ids;
                try (Stream<Path> all = Files.list(dir)) {
                    ids = all.filter(x -> !x.getFileName().toString().startsWith("."))
                        .sorted(Comparator.comparing((Path x) -> x.getFileName().toString()).reversed()).toList();
                }
                Path root = client(p);
                for (Path c : ids) {
                    // One unreadable entry hides nothing else.
                    Map<?, ?> meta = meta(c);
                    if (meta == null) {
                        System.err.println("standin core: skipping the copy " + c + ": its meta.json is missing or unreadable");
                        continue;
                    }
                    try {
                        List<Object> files = Json.list();
                        Path base = c.resolve("files");
                        for (String r : DemoFiles.files(base, x -> true)) {
                            files.add(Json.obj("path", r, "size", Files.size(base.resolve(r)), "now", Files.exists(root.resolve(r))));
                        }
                        copies.add(Json.obj("id", c.getFileName().toString(), "created", meta.get("created"), "reason", meta.get("reason"),
                            "files", files, "optionals", meta.get("optionals")));
                    } catch (IOException e) {
                        System.err.println("standin core: skipping the copy " + c + ": " + e.getMessage());
                    }
                }
            }
            Map<String, Object> stores = Json.obj();
            for (String kind : DemoFiles.STORES) {
                Path at = home(p).resolve("stores").resolve(kind);
                List<String> files = DemoFiles.files(at, x -> true);
                if (files.isEmpty()) continue;
                long items;
                try (Stream<Path> top = Files.list(at)) {
                    items = top.count();
                }
                stores.put(kind, Json.obj("files", (long) files.size(), "bytes", DemoFiles.size(at, files), "items", items, "path", at.toString()));
            }
            return Json.obj("copies", copies, "stores", stores);
        } catch (IOException e) {
            throw new Methods.Failure("backup: " + e.getMessage());
        }
    }

    /**
     * Puts a copy's files (all, or the listed ones) back, after a safety copy of what they replace.
     * Restoring a whole copy also removes the files its operation created (and the folders made
     * for them), so that an undo leaves the folder as it was; those files go into the safety copy
     * too, so nothing is lost by the undo either.
     */
    Map<String, Object> restore(Profile p, String id, Object only) throws Methods.Failure {
        if (!id.matches("c\\d+")) throw new Methods.Failure("backup.unknown");
        Path copy = home(p).resolve("copies").resolve(id);
        Path base = copy.resolve("files");
        Path root = client(p);
        if (!Files.isDirectory(root)) throw new Methods.Failure("transfer.noTarget");
        Map<?, ?> meta = meta(copy);
        if (meta == null) throw new Methods.Failure("backup.unknown");
        try {
            List<String> all = DemoFiles.files(base, x -> true);
            List<String> added = only instanceof List<?> ? List.of() : DemoFiles.texts(meta.get("added"));
            List<String> dirs = only instanceof List<?> ? List.of() : DemoFiles.texts(meta.get("addedDirs"));
            if (all.isEmpty() && added.isEmpty()) throw new Methods.Failure("backup.unknown");
            List<String> want = only instanceof List<?> ? all.stream().filter(DemoFiles.texts(only)::contains).toList() : all;
            List<String> drop = added.stream().filter(r -> inside(root, r) && Files.isRegularFile(root.resolve(r), LinkOption.NOFOLLOW_LINKS)).toList();
            List<String> replaced = new ArrayList<>(want);
            replaced.addAll(drop);
            String undo = safety(p, "beforeRestore", replaced, want);
            int n = 0;
            try {
                for (String r : want) {
                    DemoFiles.copy(base.resolve(r), root.resolve(r));
                    n++;
                }
                for (String r : drop) Files.deleteIfExists(root.resolve(r));
                List<String> deepestFirst = new ArrayList<>(dirs);
                deepestFirst.sort(Comparator.comparingInt(String::length).reversed());
                for (String d : deepestFirst) {
                    Path at = root.resolve(d);
                    if (!inside(root, d) || !Files.isDirectory(at, LinkOption.NOFOLLOW_LINKS)) continue;
                    try (Stream<Path> left = Files.list(at)) {
                        if (left.findAny().isPresent()) continue;
                    }
                    Files.delete(at);
                }
            } catch (IOException e) {
                throw new Methods.Failure("backup: stopped after " + n + " files (" + e.getMessage() + "); the copy " + undo + " holds the files as they were");
            }
            return Json.obj("restored", (long) (n + drop.size()), "undo", undo);
        } catch (IOException e) {
            throw new Methods.Failure("backup: " + e.getMessage());
        }
    }

    /** A relative path that stays inside the folder. */
    private static boolean inside(Path root, String rel) {
        return !rel.isEmpty() && !rel.startsWith("/") && root.resolve(rel).normalize().startsWith(root) && !root.resolve(rel).normalize().equals(root);
    }

    /** Moves a kept store back into the client; answers how many items came back. */
    private long bringBack(Profile p, String kind) throws Methods.Failure {
        if (!List.of(DemoFiles.STORES).contains(kind)) throw new Methods.Failure("backup.unknown");
        Path at = home(p).resolve("stores").resolve(kind);
        Path to = client(p).resolve(kind);
        if (!Files.isDirectory(client(p))) throw new Methods.Failure("transfer.noTarget");
        long n = 0;
        try {
            if (!Files.isDirectory(at)) return 0;
            Files.createDirectories(to);
            try (Stream<Path> top = Files.list(at)) {
                for (Path e : (Iterable<Path>) top::iterator) {
                    Path dest = to.resolve(e.getFileName().toString());
                    if (Files.exists(dest)) continue;
                    Files.move(e, dest, StandardCopyOption.ATOMIC_MOVE);
                    n++;
                }
            }
            try (Stream<Path> left = Files.list(at)) {
                if (left.findAny().isEmpty()) Files.delete(at);
            }
            return n;
        } catch (IOException e) {
            throw new Methods.Failure("backup: " + e.getMessage());
        }
    }

    /** What each group of the client holds now. */
    private Map<String, Object> scan(Profile p) throws Methods.Failure {
        Path root = client(p);
        try {
            Map<String, Object> groups = Json.obj();
            List<String> settings = DemoFiles.files(root, DemoFiles::isSetting);
            groups.put("settings", Json.obj("files", (long) settings.size(), "bytes", DemoFiles.size(root, settings)));
            for (String g : List.of("game", "video", "maps", "recipes", "extra", "screenshots", "saves", "resourcepacks", "shaderpacks")) {
                List<String> f = DemoFiles.files(root, r -> g.equals(DemoFiles.exportGroup(r)));
                groups.put(g, Json.obj("files", (long) f.size(), "bytes", DemoFiles.size(root, f)));
            }
            return Json.obj("groups", groups);
        } catch (IOException e) {
            throw new Methods.Failure("scan: " + e.getMessage());
        }
    }

    /**
     * Every client goes the way one does, each with its copy ("deleteAll") and kept stores: every
     * client whose folder is there, installed or not, then whatever else the plain deletion of all
     * clients removes.
     */
    private Object deleteAll(Map<String, Object> params, Methods.Session s, Methods.Method plain, Methods.Method plainAll) throws Methods.Failure {
        long backups = 0;
        long shots = 0;
        for (Object o : profiles()) {
            if (!(o instanceof Map<?, ?> m) || !(m.get("uuid") instanceof String uuid)) continue;
            Profile p = profile(uuid);
            if (!Boolean.TRUE.equals(m.get("installed")) && !Files.exists(client(p), LinkOption.NOFOLLOW_LINKS)) continue;
            Map<String, Object> one = new java.util.HashMap<>(params);
            one.put("uuid", uuid);
            Map<?, ?> done = (Map<?, ?>) delete(p, one, s, plain, "deleteAll");
            backups += ((Number) done.get("backup")).longValue();
            shots += ((Number) done.get("shots")).longValue();
        }
        if (plainAll != null) plainAll.call(params, s);
        return Json.obj("backups", backups, "shots", shots);
    }

    /**
     * A copy of the settings and the kept stores, then the client's folder goes. A kept item never
     * replaces one kept before: the later one takes a free name beside it ("World (2)").
     */
    private Object delete(Profile p, Map<String, Object> params, Methods.Session s, Methods.Method plain, String reason) throws Methods.Failure {
        Path root = client(p);
        boolean keep = !Boolean.FALSE.equals(params.get("keepSettings"));
        List<String> kept = DemoFiles.texts(params.get("keep"));
        String copy = keep && Files.isDirectory(root) ? make(p, reason, null) : null;
        long shots = 0;
        try {
            for (String kind : DemoFiles.STORES) {
                Path from = root.resolve(kind);
                if (!kept.contains(kind) || !Files.isDirectory(from, LinkOption.NOFOLLOW_LINKS)) continue;
                Path at = home(p).resolve("stores").resolve(kind);
                Files.createDirectories(at);
                try (Stream<Path> top = Files.list(from)) {
                    for (Path e : (Iterable<Path>) top::iterator) {
                        Files.move(e, freeName(at, e.getFileName().toString()), StandardCopyOption.ATOMIC_MOVE);
                        if (kind.equals("screenshots")) shots++;
                    }
                }
            }
            DemoFiles.deleteTree(root);
        } catch (IOException e) {
            throw new Methods.Failure("delete: " + e.getMessage());
        }
        plain.call(params, s);
        return Json.obj("backup", copy == null ? 0L : 1L, "shots", shots);
    }

    /** `name` in the folder, or when taken the first free "name (2)", "name (3)" … (before a file's extension). */
    static Path freeName(Path dir, String name) {
        Path at = dir.resolve(name);
        if (!Files.exists(at, LinkOption.NOFOLLOW_LINKS)) return at;
        int dot = name.lastIndexOf('.');
        boolean ext = dot > 0 && Files.isRegularFile(at, LinkOption.NOFOLLOW_LINKS);
        String stem = ext ? name.substring(0, dot) : name;
        String tail = ext ? name.substring(dot) : "";
        for (int n = 2; ; n++) {
            Path next = dir.resolve(stem + " (" + n + ")" + tail);
            if (!Files.exists(next, LinkOption.NOFOLLOW_LINKS)) return next;
        }
    }
}

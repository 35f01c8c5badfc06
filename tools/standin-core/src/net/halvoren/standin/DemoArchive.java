package net.halvoren.standin;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.zip.ZipEntry;
import java.util.zip.ZipException;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

/**
 * Settings between demo clients and zip archives: a transfer copies the lines of "options.txt"
 * that belong to the chosen groups (and the mods' config files between the same game version);
 * an export writes the chosen groups' files with "hv-export.json" naming the client, its version,
 * the date, what each group holds and the optional mods that were on; an import checks every
 * entry before it writes anything (no names that climb out or are absolute, no links, no entry
 * larger than it says, no entry that inflates beyond reason, bounded counts and totals, only
 * archives with that file), checks the free space, unpacks into a staging folder inside the
 * client, keeps a safety copy of everything it will replace and only then moves the staged files
 * into place. The archive is read as a stream throughout, so its size is bounded by the disk and
 * not by the core's memory.
 */
final class DemoArchive {
    static final String MANIFEST = "hv-export.json";
    private static final long MAX_ENTRY = 256L * 1024 * 1024;
    /** At most this much is written by one import, and no archive holds more entries than this. */
    private static final long MAX_TOTAL = 4L * 1024 * 1024 * 1024;
    private static final int MAX_ENTRIES = 100_000;
    /** An entry that inflates more than this many times over (and past a mebibyte) is a bomb, not a world. */
    private static final long MAX_RATIO = 100;
    private static final long RATIO_FLOOR = 1024L * 1024;
    /** Room left free on the disk beyond what an import needs. */
    private static final long SPARE = 16L * 1024 * 1024;
    private static final Map<String, String[]> LINES = Map.of(
        "binds", new String[] {"key_"},
        "mouse", new String[] {"mouseSensitivity", "invertYMouse", "rawMouseInput", "mouseWheelSensitivity"},
        "video", new String[] {"renderDistance", "graphicsMode", "gamma", "guiScale", "fov", "maxFps", "fullscreen"},
        "sound", new String[] {"soundCategory_"},
        "chat", new String[] {"chat"},
        "lang", new String[] {"lang:"});

    private final DemoBackups backups;

    private DemoArchive(DemoBackups backups) {
        this.backups = backups;
    }

    static void register(Map<String, Methods.Method> table, DemoBackups backups) {
        DemoArchive d = new DemoArchive(backups);
        table.put("settings.transfer", (p, s) -> d.transfer(backups.profile(p), backups.profile(DemoFiles.text(p, "from")), DemoFiles.texts(p.get("groups"))));
        table.put("settings.export", (p, s) -> d.export(backups.profile(p), DemoFiles.texts(p.get("groups")), DemoFiles.text(p, "path")));
        table.put("settings.importInfo", (p, s) -> d.info(Path.of(DemoFiles.text(p, "path"))));
        table.put("settings.import", (p, s) -> d.importInto(backups.profile(p), Path.of(DemoFiles.text(p, "path")), DemoFiles.texts(p.get("groups"))));
    }

    private static Map<String, String> options(Path file) throws IOException {
        Map<String, String> out = new LinkedHashMap<>();
        if (!Files.isRegularFile(file)) return out;
        for (String line : Files.readAllLines(file, StandardCharsets.UTF_8)) {
            int c = line.indexOf(':');
            if (c > 0) out.put(line.substring(0, c), line.substring(c + 1));
        }
        return out;
    }

    private static boolean inGroups(String key, List<String> groups) {
        for (String g : groups) {
            String[] prefixes = LINES.get(g);
            if (prefixes == null) continue;
            for (String pre : prefixes) if ((key + ":").startsWith(pre)) return true;
        }
        return false;
    }

    private Map<String, Object> transfer(DemoBackups.Profile to, DemoBackups.Profile from, List<String> groups) throws Methods.Failure {
        Path src = backups.client(from);
        Path dst = backups.client(to);
        if (!Files.isDirectory(src)) throw new Methods.Failure("transfer.noSource");
        if (!Files.isDirectory(dst)) throw new Methods.Failure("transfer.noTarget");
        try {
            List<String> extra = new ArrayList<>();
            List<Object> skipped = Json.list();
            if (groups.contains("video")) extra.add("optionsof.txt");
            if (groups.contains("mods")) {
                if (from.version().equals(to.version())) extra.addAll(DemoFiles.files(src, r -> r.startsWith("config/")));
                else skipped.add("mods");
            }
            extra.removeIf(r -> !Files.isRegularFile(src.resolve(r)));
            // The safety copy holds every file this transfer writes, and names those it creates.
            List<String> writes = new ArrayList<>(extra);
            writes.add("options.txt");
            String undo = backups.safety(to, "beforeTransfer", writes, writes);
            Map<String, String> mine = options(dst.resolve("options.txt"));
            long changed = 0;
            long same = 0;
            for (Map.Entry<String, String> e : options(src.resolve("options.txt")).entrySet()) {
                if (!inGroups(e.getKey(), groups)) continue;
                if (e.getValue().equals(mine.get(e.getKey()))) same++;
                else changed++;
                mine.put(e.getKey(), e.getValue());
            }
            StringBuilder sb = new StringBuilder();
            for (Map.Entry<String, String> e : mine.entrySet()) sb.append(e.getKey()).append(':').append(e.getValue()).append('\n');
            Files.writeString(dst.resolve("options.txt"), sb.toString(), StandardCharsets.UTF_8);
            long files = 0;
            for (String r : extra) {
                DemoFiles.copy(src.resolve(r), dst.resolve(r));
                files++;
            }
            return Json.obj("changed", changed, "files", files, "same", same, "skipped", skipped, "undo", undo);
        } catch (IOException e) {
            throw new Methods.Failure("transfer: " + e.getMessage());
        }
    }

    private Map<String, Object> export(DemoBackups.Profile p, List<String> groups, String path) throws Methods.Failure {
        Path root = backups.client(p);
        Path out = Path.of(path).toAbsolutePath().normalize();
        if (!out.getFileName().toString().toLowerCase().endsWith(".zip")) out = out.resolveSibling(out.getFileName() + ".zip");
        Path part = out.resolveSibling(out.getFileName() + ".part");
        try {
            List<String> files = DemoFiles.files(root, r -> groups.contains(DemoFiles.exportGroup(r)));
            Map<String, Object> counts = Json.obj();
            for (String r : files) {
                @SuppressWarnings("unchecked")
                Map<String, Object> g = (Map<String, Object>) counts.computeIfAbsent(DemoFiles.exportGroup(r), k -> Json.obj("files", 0L, "bytes", 0L));
                g.put("files", (Long) g.get("files") + 1);
                g.put("bytes", (Long) g.get("bytes") + Files.size(root.resolve(r)));
            }
            long bytes = 0;
            try (OutputStream o = Files.newOutputStream(part); ZipOutputStream zip = new ZipOutputStream(o, StandardCharsets.UTF_8)) {
                zip.putNextEntry(new ZipEntry(MANIFEST));
                zip.write(Json.write(Json.obj("client", p.name(), "clientUuid", p.uuid(), "version", p.version(), "created", Instant.now().toString(),
                    "groups", counts, "optionals", new ArrayList<Object>(backups.mods(p)))).getBytes(StandardCharsets.UTF_8));
                zip.closeEntry();
                for (String r : files) {
                    zip.putNextEntry(new ZipEntry(r));
                    bytes += Files.copy(root.resolve(r), zip);
                    zip.closeEntry();
                }
            }
            Files.move(part, out, StandardCopyOption.REPLACE_EXISTING);
            return Json.obj("path", out.toString(), "files", (long) files.size(), "bytes", bytes);
        } catch (IOException e) {
            try {
                Files.deleteIfExists(part);
            } catch (IOException ignored) {
                // Nothing more to tidy.
            }
            throw new Methods.Failure("export: " + e.getMessage());
        }
    }

    /** What an archive holds, as its central directory says; each entry is held to it while read. */
    private record Checked(Map<?, ?> manifest, List<ZipEntry> entries) {}

    /**
     * The archive's manifest and entries, after every entry passed the checks; the archive stays
     * open for the caller.
     */
    private static Checked checked(ZipFile zip) throws Methods.Failure, IOException {
        ZipEntry m = zip.getEntry(MANIFEST);
        if (m == null || m.getSize() > 65536) throw new Methods.Failure("import.notZip");
        if (zip.size() > MAX_ENTRIES) throw new Methods.Failure("import.tooBig");
        List<ZipEntry> entries = new ArrayList<>();
        for (Enumeration<? extends ZipEntry> all = zip.entries(); all.hasMoreElements();) {
            ZipEntry e = all.nextElement();
            String n = e.getName();
            // A colon is an ordinary character in a Linux file name ("Castle: part 2").
            if (n.isEmpty() || n.startsWith("/") || n.contains("\\") || n.contains("\0") || List.of(n.split("/")).contains("..")) {
                throw new Methods.Failure("import.notZip");
            }
            long size = e.getSize();
            if (size < 0 || size > MAX_ENTRY) throw new Methods.Failure("import.tooBig");
            if (size > RATIO_FLOOR && size > MAX_RATIO * Math.max(1, e.getCompressedSize())) throw new Methods.Failure("import.tooBig");
            entries.add(e);
        }
        ZipLinks.Walk walk = ZipLinks.walk(Path.of(zip.getName()));
        // A directory the walk could not follow whole is not trusted to be free of links.
        if (!walk.links().isEmpty() || walk.entries() != zip.size()) throw new Methods.Failure("import.notZip");
        try (InputStream in = zip.getInputStream(m)) {
            Map<?, ?> manifest = Json.parse(new String(in.readNBytes(65536), StandardCharsets.UTF_8)) instanceof Map<?, ?> x ? x : Map.of();
            return new Checked(manifest, entries);
        } catch (Json.ParseException e) {
            throw new Methods.Failure("import.notZip");
        }
    }

    /** The files of each group as the archive really holds them (not as its manifest claims). */
    private static Map<String, Object> groupsOf(List<ZipEntry> entries) {
        Map<String, Object> out = Json.obj();
        for (ZipEntry e : entries) {
            String g = e.isDirectory() || e.getName().equals(MANIFEST) ? null : DemoFiles.exportGroup(e.getName());
            if (g == null) continue;
            @SuppressWarnings("unchecked")
            Map<String, Object> c = (Map<String, Object>) out.computeIfAbsent(g, k -> Json.obj("files", 0L, "bytes", 0L));
            c.put("files", (Long) c.get("files") + 1);
            c.put("bytes", (Long) c.get("bytes") + e.getSize());
        }
        return out;
    }

    private static ZipFile open(Path path) throws Methods.Failure {
        try {
            return new ZipFile(path.toFile(), StandardCharsets.UTF_8);
        } catch (ZipException e) {
            throw new Methods.Failure("import.notZip");
        } catch (IOException e) {
            throw new Methods.Failure("import: " + e.getMessage());
        }
    }

    private Map<String, Object> info(Path path) throws Methods.Failure {
        try (ZipFile zip = open(path)) {
            Checked c = checked(zip);
            Map<?, ?> m = c.manifest();
            return Json.obj("version", m.get("version"), "client", m.get("client"), "clientUuid", m.get("clientUuid"),
                "created", m.get("created"), "groups", groupsOf(c.entries()), "optionals", optionals(m));
        } catch (IOException e) {
            throw new Methods.Failure("import: " + e.getMessage());
        }
    }

    /** The optional mods that were on in the exported client (an older archive names none). */
    private static List<Object> optionals(Map<?, ?> manifest) {
        List<Object> out = Json.list();
        out.addAll(DemoFiles.texts(manifest.get("optionals")));
        return out;
    }

    private Map<String, Object> importInto(DemoBackups.Profile p, Path path, List<String> groups) throws Methods.Failure {
        Path root = backups.client(p).toAbsolutePath().normalize();
        if (!Files.isDirectory(root)) throw new Methods.Failure("transfer.noTarget");
        Path stage = root.resolve(".hv-import");
        try (ZipFile zip = open(path)) {
            Checked c = checked(zip);
            List<ZipEntry> chosen = new ArrayList<>();
            long total = 0;
            long replacing = 0;
            for (ZipEntry e : c.entries()) {
                if (e.isDirectory() || e.getName().equals(MANIFEST) || !groups.contains(DemoFiles.exportGroup(e.getName()))) continue;
                Path to = stage.resolve(e.getName()).normalize();
                if (!to.startsWith(stage) || to.equals(stage)) throw new Methods.Failure("import.notZip");
                chosen.add(e);
                total += e.getSize();
                Path now = root.resolve(e.getName());
                if (Files.isRegularFile(now, LinkOption.NOFOLLOW_LINKS)) replacing += Files.size(now);
            }
            if (total > MAX_TOTAL) throw new Methods.Failure("import.tooBig");
            // The staged files and the safety copy of what they replace must both fit.
            long free = Files.getFileStore(root).getUsableSpace();
            if (total + replacing + SPARE > free) {
                throw new Methods.Failure("import: not enough free space: the import needs " + mb(total + replacing + SPARE) + ", " + mb(free) + " free");
            }
            DemoFiles.deleteTree(stage);
            List<String> names = new ArrayList<>();
            for (ZipEntry e : chosen) {
                Path to = stage.resolve(e.getName()).normalize();
                Files.createDirectories(to.getParent());
                try (InputStream in = zip.getInputStream(e); OutputStream out = Files.newOutputStream(to)) {
                    byte[] buf = new byte[65536];
                    long n = 0;
                    for (int k; (k = in.read(buf)) > 0;) {
                        n += k;
                        if (n > e.getSize() || n > MAX_ENTRY) throw new Methods.Failure("import.tooBig");
                        out.write(buf, 0, k);
                    }
                }
                names.add(e.getName());
            }
            List<String> writes = new ArrayList<>();
            long same = 0;
            for (String r : names) {
                Path dest = root.resolve(r);
                if (Files.isRegularFile(dest, LinkOption.NOFOLLOW_LINKS) && Files.mismatch(dest, stage.resolve(r)) == -1) same++;
                else writes.add(r);
            }
            // Without a whole safety copy of what it replaces, the import does not start.
            String undo = backups.safety(p, "beforeImport", writes, writes);
            long files = 0;
            try {
                for (String r : writes) {
                    Path dest = root.resolve(r);
                    Files.createDirectories(dest.getParent());
                    Files.move(stage.resolve(r), dest, StandardCopyOption.REPLACE_EXISTING);
                    files++;
                }
            } catch (IOException e) {
                throw new Methods.Failure("import: stopped after " + files + " files (" + e.getMessage() + ")" + rollBack(p, undo));
            }
            // The mod choice is the caller's to apply ("optionals.set"); it is named only when asked for.
            List<Object> mods = groups.contains("optionals") ? optionals(c.manifest()) : null;
            return Json.obj("files", files, "changed", 0L, "same", same, "skipped", Json.list(), "undo", undo, "optionals", mods);
        } catch (IOException e) {
            throw new Methods.Failure("import: " + e.getMessage());
        } finally {
            try {
                DemoFiles.deleteTree(stage);
            } catch (IOException ignored) {
                // The staging folder stays; the next import clears it.
            }
        }
    }

    /** Puts the client back from the safety copy after an import that stopped half-way; the text for the error. */
    private String rollBack(DemoBackups.Profile p, String undo) {
        if (undo == null) return "";
        try {
            backups.restore(p, undo, null);
            return "; the client's files were put back";
        } catch (Methods.Failure f) {
            return "; the copy " + undo + " holds the files as they were";
        }
    }

    private static String mb(long bytes) {
        return String.format(java.util.Locale.ROOT, "%.1f MB", bytes / (1024.0 * 1024.0));
    }
}

package net.halvoren.standin;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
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
 * the date and what each group holds; an import checks every entry before it writes anything (no
 * names that climb out or are absolute, no links, no entry larger than it says, only archives
 * with that file) and unpacks into a staging folder inside the client first.
 */
final class DemoArchive {
    static final String MANIFEST = "hv-export.json";
    private static final long MAX_ENTRY = 256L * 1024 * 1024;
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
            String undo = backups.make(to, "beforeTransfer", null);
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
            List<Object> skipped = Json.list();
            List<String> extra = new ArrayList<>();
            if (groups.contains("video")) extra.add("optionsof.txt");
            if (groups.contains("mods")) {
                if (from.version().equals(to.version())) extra.addAll(DemoFiles.files(src, r -> r.startsWith("config/")));
                else skipped.add("mods");
            }
            for (String r : extra) {
                if (!Files.isRegularFile(src.resolve(r))) continue;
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

    /** The archive's manifest, after every entry passed the checks; the archive stays open for the caller. */
    private static Map<?, ?> checked(ZipFile zip) throws Methods.Failure, IOException {
        ZipEntry m = zip.getEntry(MANIFEST);
        if (m == null || m.getSize() > 65536) throw new Methods.Failure("import.notZip");
        for (Enumeration<? extends ZipEntry> all = zip.entries(); all.hasMoreElements();) {
            ZipEntry e = all.nextElement();
            String n = e.getName();
            if (n.startsWith("/") || n.startsWith("\\") || n.contains("\\") || n.contains(":") || n.contains("\0")
                || List.of(n.split("/")).contains("..")) {
                throw new Methods.Failure("import.notZip");
            }
            if (e.getSize() > MAX_ENTRY) throw new Methods.Failure("import.tooBig");
        }
        if (!ZipLinks.links(zip.getName()).isEmpty()) throw new Methods.Failure("import.notZip");
        try (InputStream in = zip.getInputStream(m)) {
            return Json.parse(new String(in.readNBytes(65536), StandardCharsets.UTF_8)) instanceof Map<?, ?> x ? x : Map.of();
        } catch (Json.ParseException e) {
            throw new Methods.Failure("import.notZip");
        }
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
            Map<?, ?> m = checked(zip);
            return Json.obj("version", m.get("version"), "client", m.get("client"), "clientUuid", m.get("clientUuid"),
                "created", m.get("created"), "groups", m.get("groups"), "optionals", optionals(m));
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
        Path root = backups.client(p);
        if (!Files.isDirectory(root)) throw new Methods.Failure("transfer.noTarget");
        Path stage = root.resolve(".hv-import");
        try (ZipFile zip = open(path)) {
            Map<?, ?> manifest = checked(zip);
            DemoFiles.deleteTree(stage);
            List<String> names = new ArrayList<>();
            for (Enumeration<? extends ZipEntry> all = zip.entries(); all.hasMoreElements();) {
                ZipEntry e = all.nextElement();
                if (e.isDirectory() || e.getName().equals(MANIFEST) || !groups.contains(DemoFiles.exportGroup(e.getName()))) continue;
                Path to = stage.resolve(e.getName()).normalize();
                if (!to.startsWith(stage)) throw new Methods.Failure("import.notZip");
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
            String undo = backups.make(p, "beforeImport", null);
            long files = 0;
            long same = 0;
            for (String r : names) {
                Path dest = root.resolve(r);
                if (Files.isRegularFile(dest) && Files.mismatch(dest, stage.resolve(r)) == -1) {
                    same++;
                    continue;
                }
                DemoFiles.copy(stage.resolve(r), dest);
                files++;
            }
            // The mod choice is the caller's to apply ("optionals.set"); it is named only when asked for.
            List<Object> mods = groups.contains("optionals") ? optionals(manifest) : null;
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
}

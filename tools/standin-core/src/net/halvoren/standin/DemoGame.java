package net.halvoren.standin;

import java.io.BufferedReader;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Base64;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.function.Supplier;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

/**
 * "install", "play", "cancel", "terminate" and "crash.collect" of the demo: clients are downloaded
 * from a loopback mirror into the clients folder, and "play" starts the stand-in game in the
 * client's folder and reports its life with "game" pushes. "install" and "play" answer later
 * (a CompletableFuture): the install when it is done, the play when the game process started.
 */
final class DemoGame {
    private static final String CRASH_MARK = "#@!@# Game crashed! Crash report saved to: #@!@# ";
    private static final long XMX_MB = 512;

    private final Supplier<Path> clients;
    private final Methods.Method profiles;
    private final String scenario;
    private DemoDownloads mirror;
    private volatile boolean cancelled;
    private volatile Process game;
    private volatile boolean running;

    private DemoGame(Supplier<Path> clients, Methods.Method profiles) {
        this.clients = clients;
        this.profiles = profiles;
        String s = System.getenv("HV_STANDIN_SCENARIO");
        this.scenario = s == null ? "normal" : s;
    }

    /** `clients` gives the clients folder as the core uses it at the moment of asking. */
    static void register(Map<String, Methods.Method> table, Supplier<Path> clients) {
        DemoGame d = new DemoGame(clients, table.get("profiles"));
        table.put("install", (p, s) -> d.start(p, s, false));
        table.put("play", (p, s) -> d.start(p, s, true));
        table.put("cancel", (p, s) -> {
            d.cancelled = true;
            return null;
        });
        table.put("terminate", (p, s) -> {
            Process g = d.game;
            if (g != null) g.destroy();
            return null;
        });
        table.put("crash.collect", (p, s) -> d.collect(p));
    }

    private Map<String, Object> profile(Map<String, Object> p) throws Methods.Failure {
        Object uuid = p.get("uuid");
        Object list = profiles.call(Json.obj(), null);
        if (list instanceof List<?> all) {
            for (Object o : all) {
                if (o instanceof Map<?, ?> m && m.get("uuid") != null && m.get("uuid").equals(uuid)) {
                    @SuppressWarnings("unchecked")
                    Map<String, Object> found = (Map<String, Object>) m;
                    return found;
                }
            }
        }
        throw new Methods.Failure("unknown profile");
    }

    private Path folder(Map<String, Object> prof) throws Methods.Failure {
        Object dir = prof.get("dir");
        if (!(dir instanceof String d) || d.isEmpty() || d.contains("/") || d.contains("\\") || d.startsWith(".")) {
            throw new Methods.Failure("bad client folder");
        }
        return clients.get().resolve(d);
    }

    private synchronized Object start(Map<String, Object> p, Methods.Session s, boolean play) throws Methods.Failure {
        if (running) throw new Methods.Failure("busy");
        Map<String, Object> prof = profile(p);
        Path dir = folder(prof);
        running = true;
        cancelled = false;
        CompletableFuture<Object> answer = new CompletableFuture<>();
        Thread t = new Thread(() -> {
            try {
                if (play) {
                    launch(prof, dir, s, answer);
                } else {
                    download(dir, s, "CLIENT");
                    answer.complete(null);
                }
            } catch (Methods.Failure f) {
                answer.completeExceptionally(f);
            } catch (IOException | RuntimeException e) {
                answer.completeExceptionally(new Methods.Failure(e.getMessage() == null ? e.toString() : e.getMessage()));
            } finally {
                if (!play || game == null) running = false;
            }
        }, play ? "standin-play" : "standin-install");
        t.setDaemon(true);
        t.start();
        return answer;
    }

    /** Brings the client's files into `dir`, with the pushes a core sends on the way. */
    private void download(Path dir, Methods.Session s, String phase) throws Methods.Failure, IOException {
        s.push("phase", Json.obj("phase", phase));
        s.push("stage", Json.obj("stage", "hashing"));
        List<String> missing = DemoDownloads.missing(dir);
        long total = 0;
        for (Object[] f : DemoDownloads.FILES) if (missing.contains((String) f[0])) total += (Long) f[1];
        s.push("stage", Json.obj("stage", "diff"));
        if (!missing.isEmpty()) {
            s.push("stage", Json.obj("stage", "download"));
            if (mirror == null) {
                mirror = new DemoDownloads("install-slow".equals(scenario), "install-fail".equals(scenario));
            }
            long sum = total;
            long[] done = {0, 0};
            s.push("progress", Json.obj("current", 0L, "total", sum));
            for (String name : missing) {
                try {
                    mirror.fetch(name, dir.resolve(name), n -> {
                        done[0] += n;
                        long now = System.currentTimeMillis();
                        if (now - done[1] >= 100 || done[0] == sum) {
                            done[1] = now;
                            s.push("progress", Json.obj("current", done[0], "total", sum));
                        }
                        return !cancelled;
                    });
                } catch (InterruptedException e) {
                    throw new Methods.Failure("cancelled");
                } catch (IOException e) {
                    s.push("downloadFailed", Json.obj("file", name, "error", e.getMessage()));
                    throw new Methods.Failure("download.failed");
                }
            }
            s.push("progress", Json.obj("current", sum, "total", sum));
        }
        s.push("stage", Json.obj("stage", "deleteExtra"));
        s.push("stage", Json.obj("stage", "done"));
    }

    private void launch(Map<String, Object> prof, Path dir, Methods.Session s, CompletableFuture<Object> answer)
            throws Methods.Failure, IOException {
        s.push("phase", Json.obj("phase", "JAVA"));
        s.push("stage", Json.obj("stage", "hashing"));
        download(dir, s, "CLIENT");
        if (cancelled) throw new Methods.Failure("cancelled");
        s.push("phase", Json.obj("phase", "STARTING"));
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        ProcessBuilder pb = new ProcessBuilder(java, "-Xmx" + XMX_MB + "m", "-cp", gameJar(), "net.halvoren.standin.game.Game",
            String.valueOf(prof.get("name")), gameScenario());
        pb.directory(dir.toFile());
        Process g = pb.start();
        game = g;
        answer.complete(null);
        long pid = g.pid();
        boolean[] started = {false};
        Thread err = pump(g.getErrorStream(), line -> s.push("output", Json.obj("text", line)));
        Thread out = pump(g.getInputStream(), line -> {
            if (!started[0]) {
                started[0] = true;
                s.push("game", Json.obj("state", "started", "pid", pid, "java", System.getProperty("java.version"),
                    "xmx", XMX_MB, "autoRam", Boolean.TRUE));
                s.push("game", Json.obj("state", "launched", "pid", pid));
            }
            s.push("output", Json.obj("text", line));
            int at = line.indexOf(CRASH_MARK);
            if (at >= 0) s.push("game", Json.obj("state", "crashReport", "file", line.substring(at + CRASH_MARK.length()).trim()));
        });
        int code;
        try {
            code = g.waitFor();
            out.join(2000);
            err.join(2000);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            code = -1;
        }
        game = null;
        running = false;
        s.push("game", Json.obj("state", "finished", "pid", pid, "code", (long) code));
    }

    private String gameScenario() {
        return switch (scenario) {
            case "game-crash" -> "crash";
            case "game-crash-run" -> "crash-run";
            case "game-oom" -> "oom";
            case "game-no-window" -> "no-window";
            default -> "normal";
        };
    }

    /** The stand-in game's jar: HV_STANDIN_GAME_JAR, else next to this core's jar. */
    private static String gameJar() throws Methods.Failure {
        String given = System.getenv("HV_STANDIN_GAME_JAR");
        if (given != null && !given.isEmpty()) return given;
        try {
            File self = new File(DemoGame.class.getProtectionDomain().getCodeSource().getLocation().toURI());
            return new File(self.getParentFile(), "standin-game.jar").getPath();
        } catch (java.net.URISyntaxException | SecurityException e) {
            throw new Methods.Failure("no stand-in game");
        }
    }

    private static Thread pump(InputStream in, java.util.function.Consumer<String> each) {
        Thread t = new Thread(() -> {
            try (BufferedReader r = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8))) {
                String line;
                while ((line = r.readLine()) != null) each.accept(line);
            } catch (IOException gone) {
                // The game ended.
            }
        }, "standin-game-output");
        t.setDaemon(true);
        t.start();
        return t;
    }

    /**
     * Bundles crash reports with the output: the named one, or every report of the client written
     * since the launch that is not in `skip`. Only files inside the client's crash-reports folder
     * are read, whatever path is asked for.
     */
    private Object collect(Map<String, Object> p) throws Methods.Failure {
        Path reports = folder(profile(p)).resolve("crash-reports").toAbsolutePath().normalize();
        long since = p.get("since") instanceof Number n ? n.longValue() : 0L;
        List<Path> files = new ArrayList<>();
        try {
            if (p.get("file") instanceof String f) {
                Path file = Path.of(f).toAbsolutePath().normalize();
                if (!file.startsWith(reports) || !Files.isRegularFile(file)) throw new Methods.Failure("crash.noFile");
                files.add(file);
            } else if (Files.isDirectory(reports)) {
                List<?> skip = p.get("skip") instanceof List<?> l ? l : List.of();
                try (Stream<Path> all = Files.list(reports)) {
                    for (Path f : all.toList()) {
                        boolean skipped = skip.contains(f.toString()) || skip.contains(f.toAbsolutePath().toString());
                        if (Files.isRegularFile(f) && !skipped && Files.getLastModifiedTime(f).toMillis() >= since - 1000) files.add(f);
                    }
                }
            }
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            List<Object> names = Json.list();
            try (ZipOutputStream zip = new ZipOutputStream(bytes)) {
                for (Path f : files) {
                    zip.putNextEntry(new ZipEntry("crash-reports/" + f.getFileName()));
                    zip.write(Files.readAllBytes(f));
                    zip.closeEntry();
                    names.add(f.toString());
                }
                zip.putNextEntry(new ZipEntry("output.txt"));
                zip.write(String.valueOf(p.getOrDefault("output", "")).getBytes(StandardCharsets.UTF_8));
                zip.closeEntry();
            }
            return Json.obj("files", names, "size", (long) bytes.size(), "data", Base64.getEncoder().encodeToString(bytes.toByteArray()));
        } catch (IOException e) {
            throw new Methods.Failure("crash.collect: " + e.getMessage());
        }
    }
}

package net.halvoren.standin;

import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.io.RandomAccessFile;
import java.net.URI;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.Executors;

/**
 * The demo's client files, served over loopback HTTP as a real core downloads them. Each file's
 * bytes come from a seed made of its name, so a download can be told apart from its neighbours.
 * The server paces its answers (a real mirror is not instant): about 4 MB/s, or 400 KB/s when
 * slow; one file can be made to fail with HTTP 500.
 */
final class DemoDownloads {
    /** The files of a demo client: relative path and size. */
    static final Object[][] FILES = {
        {"client.jar", 3L << 20},
        {"libraries/lwjgl-3.3.1.jar", 2L << 20},
        {"libraries/gson-2.10.jar", 512L << 10},
        {"assets/indexes/5.json", 256L << 10},
        {"assets/objects/pack.bin", 2L << 20},
    };
    static final String FAILING = "libraries/lwjgl-3.3.1.jar";
    private static final int CHUNK = 64 << 10;

    private final HttpServer server;

    DemoDownloads(boolean slow, boolean failing) throws IOException {
        server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 0);
        server.setExecutor(Executors.newCachedThreadPool(r -> {
            Thread t = new Thread(r, "standin-mirror");
            t.setDaemon(true);
            return t;
        }));
        long pauseMs = slow ? 160 : 16;
        server.createContext("/files/", ex -> {
            String name = ex.getRequestURI().getPath().substring("/files/".length());
            Long size = sizeOf(name);
            if (size == null || (failing && name.equals(FAILING))) {
                ex.sendResponseHeaders(size == null ? 404 : 500, -1);
                ex.close();
                return;
            }
            ex.getResponseHeaders().add("Content-Type", "application/octet-stream");
            ex.sendResponseHeaders(200, size);
            Random bytes = new Random(name.hashCode());
            byte[] buf = new byte[CHUNK];
            try (OutputStream out = ex.getResponseBody()) {
                for (long left = size; left > 0; left -= CHUNK) {
                    bytes.nextBytes(buf);
                    out.write(buf, 0, (int) Math.min(CHUNK, left));
                    out.flush();
                    sleep(pauseMs);
                }
            } catch (IOException gone) {
                // The core stopped reading (a cancel): nothing to do.
            }
        });
        server.start();
    }

    static long total() {
        long sum = 0;
        for (Object[] f : FILES) sum += (Long) f[1];
        return sum;
    }

    /** The client's files that are not there whole: missing, or not of their size. */
    static List<String> missing(Path dir) {
        List<String> out = new ArrayList<>();
        for (Object[] f : FILES) {
            Path file = dir.resolve((String) f[0]);
            long size;
            try {
                size = Files.isRegularFile(file, LinkOption.NOFOLLOW_LINKS) ? Files.size(file) : -1;
            } catch (IOException e) {
                size = -1;
            }
            if (size != (Long) f[1]) out.add((String) f[0]);
        }
        return out;
    }

    /**
     * Whether the client is installed in its folder: some of its files are there and no download
     * of one was cut off (its ".part" file left beside it). A file that went missing after the
     * install leaves the client installed: the launch's check fetches it again.
     */
    static boolean installed(Path dir) {
        boolean any = false;
        for (Object[] f : FILES) {
            Path file = dir.resolve((String) f[0]);
            if (Files.exists(file.resolveSibling(file.getFileName() + ".part"), LinkOption.NOFOLLOW_LINKS)) return false;
            any |= Files.isRegularFile(file, LinkOption.NOFOLLOW_LINKS);
        }
        return any;
    }

    /**
     * Lays out the files of a client the demo starts with installed: each at its size, sparse
     * (its bytes are zeros and take no room), so that the client is installed on disk as a
     * download would have left it.
     */
    static void lay(Path dir) throws IOException {
        for (Object[] f : FILES) {
            Path file = dir.resolve((String) f[0]);
            if (Files.exists(file, LinkOption.NOFOLLOW_LINKS)) continue;
            Files.createDirectories(file.getParent());
            try (RandomAccessFile out = new RandomAccessFile(file.toFile(), "rw")) {
                out.setLength((Long) f[1]);
            }
        }
    }

    private static Long sizeOf(String name) {
        for (Object[] f : FILES) if (f[0].equals(name)) return (Long) f[1];
        return null;
    }

    interface Progress {
        /** Told after each chunk; answers false to stop the download. */
        boolean add(long bytes);
    }

    /** Downloads one file into `to`; throws with the HTTP status or the I/O error. */
    void fetch(String name, Path to, Progress progress) throws IOException, InterruptedException {
        URI uri = URI.create("http://127.0.0.1:" + server.getAddress().getPort() + "/files/" + name);
        HttpURLConnection c = (HttpURLConnection) uri.toURL().openConnection();
        try {
            int status = c.getResponseCode();
            if (status != 200) throw new IOException("HTTP " + status);
            Files.createDirectories(to.getParent());
            Path part = to.resolveSibling(to.getFileName() + ".part");
            try (InputStream in = c.getInputStream(); OutputStream out = Files.newOutputStream(part)) {
                byte[] buf = new byte[CHUNK];
                int n;
                while ((n = in.read(buf)) > 0) {
                    out.write(buf, 0, n);
                    if (!progress.add(n)) throw new InterruptedException("cancelled");
                }
            }
            Files.move(part, to, java.nio.file.StandardCopyOption.REPLACE_EXISTING);
        } finally {
            c.disconnect();
        }
    }

    private static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}

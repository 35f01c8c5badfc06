package net.halvoren.standin;

import java.awt.Color;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.function.Predicate;
import java.util.stream.Stream;
import javax.imageio.ImageIO;

/**
 * The demo clients' own files: where a client lives, which of its files make up each group of
 * settings, and the files a player would care about (options, key bindings, mod settings, a world,
 * screenshots), written into an installed demo client that has none yet.
 */
final class DemoFiles {
    static final String[] STORES = {"screenshots", "saves", "resourcepacks", "shaderpacks"};

    private DemoFiles() {}

    /** The files kept in a settings copy (paths relative to the client, with "/"). */
    static boolean isSetting(String rel) {
        return rel.equals("options.txt") || rel.equals("optionsof.txt") || rel.equals("optionsshaders.txt")
            || rel.equals("servers.dat") || rel.startsWith("config/");
    }

    /** Which export group a file belongs to, or null. */
    static String exportGroup(String rel) {
        for (String s : STORES) if (rel.startsWith(s + "/")) return s;
        if (rel.equals("options.txt") || rel.equals("servers.dat")) return "game";
        if (rel.equals("optionsof.txt") || rel.equals("optionsshaders.txt")) return "video";
        if (rel.startsWith("journeymap/") || rel.startsWith("xaero/")) return "maps";
        if (rel.startsWith("config/jei/")) return "recipes";
        if (rel.startsWith("config/")) return "extra";
        return null;
    }

    /** The client's files, relative with "/", regular files only (no links followed), sorted. */
    static List<String> files(Path root, Predicate<String> which) throws IOException {
        List<String> out = new ArrayList<>();
        if (!Files.isDirectory(root, LinkOption.NOFOLLOW_LINKS)) return out;
        try (Stream<Path> all = Files.walk(root)) {
            for (Path f : (Iterable<Path>) all::iterator) {
                if (!Files.isRegularFile(f, LinkOption.NOFOLLOW_LINKS)) continue;
                String rel = root.relativize(f).toString().replace('\\', '/');
                if (rel.startsWith(".hv-")) continue;
                if (which.test(rel)) out.add(rel);
            }
        }
        out.sort(Comparator.naturalOrder());
        return out;
    }

    static long size(Path root, List<String> rels) throws IOException {
        long n = 0;
        for (String r : rels) n += Files.size(root.resolve(r));
        return n;
    }

    static void copy(Path from, Path to) throws IOException {
        Files.createDirectories(to.getParent());
        Files.copy(from, to, StandardCopyOption.REPLACE_EXISTING);
    }

    static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root, LinkOption.NOFOLLOW_LINKS)) return;
        try (Stream<Path> all = Files.walk(root)) {
            for (Path p : (Iterable<Path>) all.sorted(Comparator.reverseOrder())::iterator) Files.delete(p);
        }
    }

    /** Writes the files a player keeps into a client that has no options yet. */
    static void seed(Path client, String name, String version, long seed) {
        if (Files.exists(client.resolve("options.txt"))) return;
        try {
            Files.createDirectories(client);
            Files.writeString(client.resolve("options.txt"), String.join("\n",
                "version:3465", "lang:ru_ru", "renderDistance:12", "graphicsMode:1", "gamma:0.5", "guiScale:3", "fov:0.0",
                "maxFps:120", "mouseSensitivity:0.5", "invertYMouse:false", "rawMouseInput:true", "chatOpacity:1.0",
                "chatScale:1.0", "soundCategory_master:0.8", "soundCategory_music:0.3", "soundCategory_weather:0.6",
                "key_key.forward:key.keyboard.w", "key_key.back:key.keyboard.s", "key_key.jump:key.keyboard.space",
                "key_key.sprint:key.keyboard.left.control", "key_key.inventory:key.keyboard.e", "") , StandardCharsets.UTF_8);
            Files.writeString(client.resolve("optionsof.txt"), "ofFogType:2\nofAaLevel:4\nofDynamicLights:1\n", StandardCharsets.UTF_8);
            Path cfg = client.resolve("config");
            Files.createDirectories(cfg.resolve("jei"));
            Files.writeString(cfg.resolve("jei/jei-client.ini"), "[search]\nSearchModNames=true\n", StandardCharsets.UTF_8);
            Files.writeString(cfg.resolve("sodium-options.json"), "{\"quality\":{\"weather_quality\":\"FANCY\"}}\n", StandardCharsets.UTF_8);
            Random r = new Random(seed);
            Path world = client.resolve("saves").resolve("Мир у реки");
            Files.createDirectories(world.resolve("region"));
            Files.writeString(world.resolve("level.dat"), "demo world of " + name + " (" + version + ")\n", StandardCharsets.UTF_8);
            byte[] region = new byte[96 * 1024];
            r.nextBytes(region);
            Files.write(world.resolve("region").resolve("r.0.0.mca"), region);
            Path shots = client.resolve("screenshots");
            Files.createDirectories(shots);
            for (int i = 0; i < 3; i++) {
                BufferedImage img = new BufferedImage(320, 180, BufferedImage.TYPE_INT_RGB);
                for (int y = 0; y < 180; y++) {
                    for (int x = 0; x < 320; x++) {
                        img.setRGB(x, y, new Color((x + i * 40) % 256, (y * 2) % 256, (r.nextInt(64) + 120)).getRGB());
                    }
                }
                ImageIO.write(img, "png", shots.resolve("2026-12-0" + (i + 1) + "_18.40.1" + i + ".png").toFile());
            }
        } catch (IOException e) {
            System.err.println("standin core: cannot seed the files of " + name + ": " + e.getMessage());
        }
    }

    /** Text of a member, or a failure. */
    static String text(Map<String, Object> p, String key) throws Methods.Failure {
        if (p.get(key) instanceof String v && !v.isEmpty()) return v;
        throw new Methods.Failure("missing " + key);
    }

    static List<String> texts(Object v) {
        List<String> out = new ArrayList<>();
        if (v instanceof List<?> l) for (Object o : l) if (o instanceof String s) out.add(s);
        return out;
    }
}

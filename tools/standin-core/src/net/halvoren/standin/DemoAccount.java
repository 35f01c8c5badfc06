package net.halvoren.standin;

import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Base64;
import java.util.HexFormat;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * The personal cabinet's skins as the demo plays them: the player's skin, model and cape (drawn by
 * DemoSkins until the player uploads pictures, which are kept in the data folder under
 * "demo-account"), rights and ranks, presets in numbered slots (one kept from an earlier rank and
 * blocked, one in a slot the rank no longer gives), and a catalogue of a few skins. Textures are
 * named by the SHA-256 of their bytes and handed to the page as "data:" addresses.
 */
final class DemoAccount {
    static final String TEXTURES = "https://halvoren.example/textures/";
    private static final long MAX_READ = 16L * 1_048_576;
    private static final long MAX_UPLOAD = 3L * 1_048_576;
    private static final int HD_MAX = 512;
    private static final int SLOTS = 3;

    private static final String BLOCKED_RU = "плащ прошлого сезона больше не выдаётся";
    private static final String BLOCKED_EN = "last season's cape is no longer given";

    private final Path folder;
    private final DemoLocale locale;
    private final Map<String, byte[]> textures = new LinkedHashMap<>();
    private final Map<String, Object[]> catalog = new LinkedHashMap<>();
    private final TreeMap<Integer, Map<String, Object>> presets = new TreeMap<>();
    private String skin;
    private String cape;
    private boolean slim;
    private boolean ownSkin = true;
    private boolean ownCape = true;

    private DemoAccount(String dataDir) {
        folder = Path.of(dataDir).toAbsolutePath().normalize().resolve("demo-account");
        locale = new DemoLocale(dataDir);
        skin = keep(DemoSkins.png(DemoSkins.skin(DemoSkins.PLAYER, false)));
        cape = keep(DemoSkins.png(DemoSkins.cape(0x7a2f2f, 0xd9a441, 0xf0e0a0)));
        String forester = keep(DemoSkins.png(DemoSkins.skin(DemoSkins.FORESTER, false)));
        String smith = keep(DemoSkins.png(DemoSkins.skin(DemoSkins.SMITH, false)));
        String sailor = keep(DemoSkins.png(DemoSkins.skin(DemoSkins.SAILOR, true)));
        String mystic = keep(DemoSkins.png(DemoSkins.skin(DemoSkins.MYSTIC, true)));
        String oldCape = keep(DemoSkins.png(DemoSkins.cape(0x24367a, 0xf0f0f0, 0xe0c060)));
        catalog.put("forester", new Object[] {"Лесник", forester, false, 214L});
        catalog.put("smith", new Object[] {"Кузнец", smith, false, 87L});
        catalog.put("sailor", new Object[] {"Мореход", sailor, true, 45L});
        catalog.put("mystic", new Object[] {"Мистик", mystic, true, 0L});
        // HV_STANDIN_CATALOGUE asks for a larger catalogue (tests of long lists): more skins, each
        // with colours of its own, up to that many items in all.
        int wanted = catalogueSize(System.getenv("HV_STANDIN_CATALOGUE"));
        DemoSkins.Palette[] bases = {DemoSkins.FORESTER, DemoSkins.SMITH, DemoSkins.SAILOR, DemoSkins.MYSTIC};
        for (int n = catalog.size(); n < wanted; n++) {
            DemoSkins.Palette b = bases[n % bases.length];
            int tint = (n * 0x2f1b37) & 0x7f7f7f;
            DemoSkins.Palette p = new DemoSkins.Palette(b.hair() ^ tint, b.skin(), b.eye(), b.shirt() ^ tint, b.accent(), b.trousers() ^ (tint >> 1), b.shoes(), b.hood());
            String url = keep(DemoSkins.png(DemoSkins.skin(p, n % 3 == 0)));
            catalog.put("extra-" + n, new Object[] {"Образ " + (n + 1), url, n % 3 == 0, (long) (n * 7 % 50)});
        }
        presets.put(0, preset(0, "Походный", skin, cape, false, false, null));
        presets.put(1, preset(1, "Лесник", forester, null, false, false, null));
        presets.put(4, preset(4, "Прошлый сезон", sailor, oldCape, true, true, BLOCKED_RU));
        presets.put(5, preset(5, "Мистик", mystic, null, true, false, null));
        // Pictures uploaded in an earlier run are worn again.
        try {
            Path s = folder.resolve("skin.png");
            if (Files.isRegularFile(s)) skin = keep(Files.readAllBytes(s));
            Path c = folder.resolve("cape.png");
            if (Files.isRegularFile(c)) cape = keep(Files.readAllBytes(c));
            slim = Files.isRegularFile(folder.resolve("slim"));
        } catch (IOException e) {
            // The drawn pictures stay.
        }
    }

    static void register(Map<String, Methods.Method> table, String dataDir) {
        DemoAccount a = new DemoAccount(dataDir);
        table.put("skin", (p, s) -> a.skinAnswer());
        table.put("upload.info", (p, s) -> Json.obj("available", Json.list("SKIN", "CAPE")));
        table.put("upload.read", (p, s) -> a.read(p.get("path")));
        table.put("upload", (p, s) -> a.upload(p));
        table.put("lk.skin", (p, s) -> a.state());
        table.put("lk.texture", (p, s) -> a.texture(p.get("url")));
        table.put("lk.preset", (p, s) -> a.preset(p));
        table.put("lk.presetFile", (p, s) -> a.presetFile(p));
        table.put("lk.reset", (p, s) -> a.reset(p.get("name")));
        table.put("lk.skins", (p, s) -> a.skins());
        table.put("lk.skinApply", (p, s) -> a.apply(p.get("id")));
    }

    private static Map<String, Object> preset(int slot, String name, String skin, String cape, boolean slim, boolean extra, String blocked) {
        Map<String, Object> p = Json.obj("slot", (long) slot, "name", name, "skin", skin, "slim", slim, "extra", extra);
        if (cape != null) p.put("cape", cape);
        if (blocked != null) p.put("blocked", blocked);
        return p;
    }

    private static String sha(byte[] bytes) {
        try {
            return HexFormat.of().formatHex(MessageDigest.getInstance("SHA-256").digest(bytes));
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException(e);
        }
    }

    /** Stores a texture and gives its address. */
    private synchronized String keep(byte[] png) {
        String address = TEXTURES + sha(png) + ".png";
        textures.put(address, png);
        return address;
    }

    private static String dataUrl(byte[] png) {
        return "data:image/png;base64," + Base64.getEncoder().encodeToString(png);
    }

    private synchronized Map<String, Object> skinAnswer() {
        Map<String, Object> a = Json.obj("model", slim ? "slim" : "default");
        a.put("skin", ownSkin ? dataUrl(textures.get(skin)) : null);
        a.put("cape", ownCape ? dataUrl(textures.get(cape)) : null);
        return a;
    }

    /** A picture's size and dimensions from its PNG header, and its data when it is not huge. */
    private Map<String, Object> read(Object path) throws Methods.Failure {
        if (!(path instanceof String s) || s.isEmpty()) throw new Methods.Failure("upload.notPng");
        Path file = Path.of(s);
        try {
            long size = Files.size(file);
            byte[] head = new byte[24];
            try (InputStream in = Files.newInputStream(file)) {
                if (in.readNBytes(head, 0, 24) < 24) throw new Methods.Failure("upload.notPng");
            }
            ByteBuffer b = ByteBuffer.wrap(head);
            if (b.getLong(0) != 0x89504E470D0A1A0AL || b.getInt(12) != 0x49484452) throw new Methods.Failure("upload.notPng");
            long w = b.getInt(16) & 0xffffffffL;
            long h = b.getInt(20) & 0xffffffffL;
            String data = size <= MAX_READ ? dataUrl(Files.readAllBytes(file)) : "data:image/png;base64,";
            return Json.obj("data", data, "size", size, "w", w, "h", h);
        } catch (IOException e) {
            throw new Methods.Failure("upload.notPng");
        }
    }

    /** A file that the cabinet would accept: a PNG within the size limit and of a skin's or cape's dimensions. */
    private byte[] accepted(Object kind, Object path) throws Methods.Failure {
        Map<String, Object> r = read(path);
        if ((long) r.get("size") > MAX_UPLOAD) throw new Methods.Failure("upload.tooLarge");
        long w = (long) r.get("w");
        long h = (long) r.get("h");
        boolean cape = "CAPE".equals(kind);
        boolean plain = w == 64 && (h == 32 || (!cape && h == 64));
        boolean hd = !cape && (w == 128 || w == 256 || w == 512) && w <= HD_MAX && (h == w || h == w / 2);
        if (!plain && !hd) throw new Methods.Failure(locale.say("Размер картинки не подходит для скина", "The picture's size does not fit a skin"));
        try {
            return Files.readAllBytes(Path.of((String) path));
        } catch (IOException e) {
            throw new Methods.Failure("upload.notPng");
        }
    }

    private void save(String name, byte[] bytes) {
        try {
            Files.createDirectories(folder);
            Path part = folder.resolve(name + ".part");
            Files.write(part, bytes);
            Files.move(part, folder.resolve(name), java.nio.file.StandardCopyOption.REPLACE_EXISTING);
        } catch (IOException e) {
            // The upload is worn for this run even when the folder refuses it.
        }
    }

    private void saveSlim() {
        try {
            Files.createDirectories(folder);
            if (slim) Files.writeString(folder.resolve("slim"), "slim");
            else Files.deleteIfExists(folder.resolve("slim"));
        } catch (IOException e) {
            // The model is worn for this run.
        }
    }

    private synchronized Object upload(Map<String, Object> p) throws Methods.Failure {
        Object kind = p.get("name");
        byte[] bytes = accepted(kind, p.get("path"));
        if ("CAPE".equals(kind)) {
            cape = keep(bytes);
            ownCape = true;
            save("cape.png", bytes);
        } else {
            skin = keep(bytes);
            ownSkin = true;
            slim = Boolean.TRUE.equals(p.get("slim"));
            save("skin.png", bytes);
            saveSlim();
        }
        return null;
    }

    private synchronized Map<String, Object> state() {
        List<Object> list = new ArrayList<>();
        for (Map<String, Object> pr : presets.values()) {
            Map<String, Object> shown = new LinkedHashMap<>(pr);
            if (shown.get("blocked") != null) shown.put("blocked", locale.say(BLOCKED_RU, BLOCKED_EN));
            list.add(shown);
        }
        Map<String, Object> s = Json.obj(
            "maxMb", 3L, "hdMax", (long) HD_MAX,
            "rules", Json.list(locale.say("Без чужих логотипов и надписей", "No logos or lettering of others")),
            "cloakRules", Json.list(locale.say("Плащ виден всем игрокам на серверах", "Every player on the servers sees the cape")),
            "own", Json.obj("skin", ownSkin, "cloak", ownCape),
            "skin", ownSkin ? skin : null, "cape", ownCape ? cape : null, "slim", slim,
            "presets", list, "presetSlots", (long) SLOTS, "presetPerRank", 2L, "presetNext", "Рыцарь");
        Map<String, Object> rights = Json.obj("hdSkin", true, "hdCloak", false, "cloak", true,
            "from", Json.obj("hdSkin", "", "hdCloak", "Рыцарь", "cloak", ""));
        return Json.obj("skin", s, "rights", rights);
    }

    private synchronized Object texture(Object url) {
        byte[] png = url instanceof String u ? textures.get(u) : null;
        return png == null ? null : dataUrl(png);
    }

    private int slotOf(Map<String, Object> p) throws Methods.Failure {
        if (!(p.get("slot") instanceof Number n) || n.intValue() < 0 || n.intValue() > 63) throw new Methods.Failure(locale.say("Такого слота нет", "There is no such slot"));
        return n.intValue();
    }

    private synchronized Object preset(Map<String, Object> p) throws Methods.Failure {
        int slot = slotOf(p);
        Map<String, Object> pr = presets.get(slot);
        switch (String.valueOf(p.get("op"))) {
            case "save" -> {
                if (slot >= SLOTS && (pr == null || !Boolean.TRUE.equals(pr.get("extra")))) throw new Methods.Failure(locale.say("Этот слот закрыт для твоего ранга", "This slot is closed for your rank"));
                String name = p.get("name") instanceof String n && !n.isBlank() ? n.strip() : "Образ " + (slot + 1);
                presets.put(slot, preset(slot, name, ownSkin ? skin : null, ownCape ? cape : null, slim, false, null));
            }
            case "apply" -> {
                if (pr == null) throw new Methods.Failure(locale.say("В этом слоте нет пресета", "There is no preset in this slot"));
                if (pr.get("blocked") != null) throw new Methods.Failure(locale.say("Этот пресет сейчас нельзя надеть", "This preset cannot be worn now"));
                if (slot >= SLOTS && !Boolean.TRUE.equals(pr.get("extra"))) throw new Methods.Failure(locale.say("Этот слот закрыт для твоего ранга", "This slot is closed for your rank"));
                skin = (String) pr.get("skin");
                ownSkin = skin != null;
                cape = (String) pr.get("cape");
                ownCape = cape != null;
                slim = Boolean.TRUE.equals(pr.get("slim"));
                if (ownSkin) save("skin.png", textures.get(skin));
                if (ownCape) save("cape.png", textures.get(cape));
                saveSlim();
            }
            case "edit" -> {
                if (pr == null) throw new Methods.Failure(locale.say("В этом слоте нет пресета", "There is no preset in this slot"));
                if (p.get("name") instanceof String n && !n.isBlank()) pr.put("name", n.strip());
                if (p.get("slim") instanceof Boolean b) pr.put("slim", b);
                if (Boolean.TRUE.equals(p.get("dropCloak"))) pr.remove("cape");
            }
            case "delete" -> {
                if (presets.remove(slot) == null) throw new Methods.Failure(locale.say("В этом слоте нет пресета", "There is no preset in this slot"));
            }
            default -> throw new Methods.Failure(locale.say("Личный кабинет не понял запрос", "The cabinet did not understand the request"));
        }
        return null;
    }

    private synchronized Object presetFile(Map<String, Object> p) throws Methods.Failure {
        Map<String, Object> pr = presets.get(slotOf(p));
        if (pr == null) throw new Methods.Failure(locale.say("В этом слоте нет пресета", "There is no preset in this slot"));
        byte[] bytes = accepted(p.get("name"), p.get("path"));
        pr.put("CAPE".equals(p.get("name")) ? "cape" : "skin", keep(bytes));
        return null;
    }

    private synchronized Object reset(Object kind) {
        if ("CAPE".equals(kind)) {
            ownCape = false;
            cape = null;
            deleteQuietly("cape.png");
        } else {
            ownSkin = false;
            skin = null;
            slim = false;
            deleteQuietly("skin.png");
            saveSlim();
        }
        return null;
    }

    private void deleteQuietly(String name) {
        try {
            Files.deleteIfExists(folder.resolve(name));
        } catch (IOException e) {
            // Left for the next run to read again.
        }
    }

    private static int catalogueSize(String v) {
        try {
            return v == null ? 0 : Math.min(500, Math.max(0, Integer.parseInt(v.trim())));
        } catch (NumberFormatException e) {
            return 0;
        }
    }

    private static String shaOf(String address) {
        return address.substring(TEXTURES.length(), address.length() - 4);
    }

    private synchronized Map<String, Object> skins() {
        List<Object> items = Json.list();
        for (Map.Entry<String, Object[]> e : catalog.entrySet()) {
            Object[] c = e.getValue();
            String url = (String) c[1];
            items.add(Json.obj("id", e.getKey(), "title", c[0], "url", url, "sha256", shaOf(url), "slim", c[2], "users", c[3]));
        }
        Object current = ownSkin && skin != null ? Json.obj("sha256", shaOf(skin), "slim", slim) : null;
        return Json.obj("ok", true, "value", Json.obj("items", items, "current", current));
    }

    private synchronized Map<String, Object> apply(Object id) {
        Object[] c = id instanceof String s ? catalog.get(s) : null;
        if (c == null) return Json.obj("ok", false, "code", "lk.notFound", "message", locale.say("Такого скина нет в каталоге", "There is no such skin in the catalogue"));
        String url = (String) c[1];
        boolean same = ownSkin && url.equals(skin) && slim == (boolean) c[2];
        if (!same) {
            skin = url;
            ownSkin = true;
            slim = (boolean) c[2];
            c[3] = (long) c[3] + 1;
            save("skin.png", textures.get(url));
            saveSlim();
        }
        return Json.obj("ok", true, "value", Json.obj("changed", !same, "title", c[0]));
    }
}

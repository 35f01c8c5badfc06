package net.halvoren.standin;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.SecureRandom;
import java.util.Base64;
import java.util.HashMap;
import java.util.HexFormat;
import java.util.List;
import java.util.Map;
import java.util.UUID;
import javax.imageio.ImageIO;

/**
 * The demo accounts and sign-in methods.
 *
 * Methods: "std" (login and password, a six-digit code when the account has one), "guard"
 * (login, password and always the code), "device" (a code entered on a page in the browser),
 * "site" (a code approved on the site) and "web" (a login page in the shell's web window at
 * HV_STANDIN_WEB_LOGIN, ending at HV_STANDIN_WEB_REDIRECT).
 *
 * Accounts: "demo"/"demo" signs in; "guard"/"guard" then asks for the code 123456, or the
 * recovery code DEMO-RC42 in its place (unlike a real one it can be used again); accounts
 * registered in the launcher (and new passwords set by a reset) come from DemoAccounts, and a
 * step of type "reg" signs in with the one-time ticket a registration or reset answered. Device and
 * site codes are approved at the third look. A sign-in is kept as a random token in
 * "standin-signin.json" of the data folder (never the password), so "tryAuth" resumes it on the
 * next start until "logout".
 *
 * Scenarios: "auth-wrong" (every password is wrong), "auth-locked" (every account is blocked),
 * "auth-slow" (each sign-in answers after 4 s).
 */
final class DemoAuth {
    static final String CODE = "123456";
    static final String RECOVERY = "DEMO-RC42";
    static final int APPROVE_AT = 3;
    static final String SAVED = "standin-signin.json";
    static final String WEB_LOGIN = "HV_STANDIN_WEB_LOGIN";
    static final String WEB_REDIRECT = "HV_STANDIN_WEB_REDIRECT";

    private static final Map<String, String> PASSWORDS = Map.of("demo", "demo", "guard", "guard");
    private static final SecureRandom RANDOM = new SecureRandom();

    private final Path saved;
    private final DemoLocale locale;
    private final String scenario;
    private final String webLogin;
    private final String webRedirect;
    private final Map<String, Integer> looks = new HashMap<>();
    private String method = "std";
    private Map<String, Object> user;
    private DemoAccounts accounts;

    private DemoAuth(String dataDir, String scenario) {
        this.saved = Path.of(dataDir, SAVED);
        this.locale = new DemoLocale(dataDir);
        this.scenario = scenario;
        this.webLogin = env(WEB_LOGIN, "https://halvoren.example/login");
        this.webRedirect = env(WEB_REDIRECT, "https://halvoren.example/login/done");
        this.user = load();
    }

    /** Adds the sign-in methods to a method table. */
    static DemoAuth register(Map<String, Methods.Method> table, String dataDir) {
        DemoAuth a = new DemoAuth(dataDir, env("HV_STANDIN_SCENARIO", "normal"));
        table.put("resume", (p, s) -> Json.obj("user", a.user));
        table.put("selectAuth", (p, s) -> {
            if (p.get("name") instanceof String name) a.method = name;
            return null;
        });
        table.put("tryAuth", (p, s) -> {
            if (a.user == null) throw new Methods.Failure("auth.require");
            return a.user;
        });
        table.put("auth", (p, s) -> a.auth(p));
        table.put("deviceFlow.start", (p, s) -> a.newCode("device"));
        table.put("site.start", (p, s) -> a.newCode("site"));
        table.put("site.poll", (p, s) -> Json.obj("status", a.look(p.get("deviceCode")) ? "approved" : "pending"));
        table.put("logout", (p, s) -> {
            a.forget();
            return null;
        });
        table.put("skin", (p, s) -> skin());
        return a;
    }

    /** Lends the sign-in the accounts registered in the launcher. */
    void useAccounts(DemoAccounts accounts) {
        this.accounts = accounts;
    }

    /** The signed-in player's name, or null. */
    String username() {
        Map<String, Object> u = user;
        return u != null && u.get("username") instanceof String name ? name : null;
    }

    /** The methods of the "init" answer. */
    List<Object> methods() {
        return Json.list(
            Json.obj("name", "std", "displayName", "", "visible", Boolean.TRUE, "features", Json.list("hvregister"),
                "steps", Json.list(Json.obj("type", "password"), Json.obj("type", "totp", "length", 6L))),
            Json.obj("name", "guard", "displayName", locale.say("Пароль и код из приложения", "Password and app code"), "visible", Boolean.TRUE,
                "features", Json.list(),
                "steps", Json.list(Json.obj("type", "password"), Json.obj("type", "totp", "length", 6L))),
            Json.obj("name", "device", "displayName", locale.say("Код в браузере", "Code in the browser"), "visible", Boolean.TRUE, "features", Json.list(),
                "steps", Json.list(Json.obj("type", "deviceFlow"))),
            Json.obj("name", "site", "displayName", "", "visible", Boolean.TRUE, "features", Json.list(),
                "steps", Json.list(Json.obj("type", "site"))),
            Json.obj("name", "web", "displayName", locale.say("Вход через сайт в окне", "Site sign-in in a window"), "visible", Boolean.TRUE,
                "features", Json.list(),
                "steps", Json.list(Json.obj("type", "web", "url", webLogin, "redirectUrl", webRedirect))));
    }

    private Object auth(Map<String, Object> p) throws Methods.Failure {
        if (scenario.equals("auth-slow")) sleep(4000);
        Map<String, String> values = new HashMap<>();
        if (p.get("steps") instanceof List<?> steps) {
            for (Object step : steps) {
                if (step instanceof Map<?, ?> m && m.get("type") instanceof String type) {
                    values.put(type, m.get("value") instanceof String v ? v : "");
                }
            }
        }
        String name;
        if (values.containsKey("reg")) {
            name = accounts == null ? null : accounts.takeTicket(values.get("reg"));
            if (name == null) throw new Methods.Failure("hv.auth.reg.expired");
        } else if (values.containsKey("password")) {
            name = p.get("login") instanceof String given ? given.trim() : "";
            if (scenario.equals("auth-locked")) throw new Methods.Failure("auth.userblocked");
            Boolean kept = accounts == null ? null : accounts.passwordMatches(name, values.get("password"));
            if (kept == null && !PASSWORDS.containsKey(name)) throw new Methods.Failure("auth.usernotfound");
            boolean right = kept != null ? kept : PASSWORDS.get(name).equals(values.get("password"));
            if (scenario.equals("auth-wrong") || !right) throw new Methods.Failure("auth.wrongpassword");
            if (kept != null) name = accounts.nickOf(name);
            boolean asksCode = name.equals("guard") || method.equals("guard");
            if (asksCode && !values.containsKey("totp")) {
                throw new Methods.Failure(method.equals("guard") ? "auth.require.factor.1" : "auth.require2fa");
            }
            String code = values.get("totp");
            if (asksCode && !CODE.equals(code) && !RECOVERY.equals(code)) throw new Methods.Failure("hv.auth.bad2fa");
        } else if (values.containsKey("deviceFlow") || values.containsKey("site")) {
            String code = values.containsKey("site") ? values.get("site") : values.get("deviceFlow");
            if (!looks.containsKey(code)) throw new Methods.Failure("hv.auth.device.expired");
            if (!look(code)) throw new Methods.Failure("hv.auth.device.pending");
            looks.remove(code);
            name = "demo";
        } else if (values.containsKey("web")) {
            String back = values.get("web");
            if (!back.startsWith(webRedirect)) throw new Methods.Failure("auth.invalidtoken");
            name = "demo";
        } else {
            throw new Methods.Failure("auth.wrongpassword");
        }
        user = Json.obj(
            "username", name,
            "uuid", UUID.nameUUIDFromBytes(name.getBytes(StandardCharsets.UTF_8)).toString(),
            "permissions", Json.obj("admin", Boolean.FALSE));
        keep(name);
        return user;
    }

    /** A new device or site code; it is approved at its third look. */
    private Map<String, Object> newCode(String kind) {
        String deviceCode = kind + "-" + HexFormat.of().formatHex(bytes(12));
        String userCode = String.format("%04X-%04X", RANDOM.nextInt(0x10000), RANDOM.nextInt(0x10000));
        looks.put(deviceCode, 0);
        String page = "https://halvoren.example/" + (kind.equals("site") ? "approve" : "device");
        return Json.obj(
            "deviceCode", deviceCode,
            "userCode", userCode,
            "url", page + "?code=" + userCode,
            "verifyUrl", page + "?code=" + userCode,
            "interval", 2L,
            "expiresIn", 600L);
    }

    /** Counts one look at a code; true once it is approved. */
    private boolean look(Object code) {
        if (!(code instanceof String c) || !looks.containsKey(c)) return false;
        int n = looks.merge(c, 1, Integer::sum);
        return n >= APPROVE_AT;
    }

    private void keep(String name) {
        String token = HexFormat.of().formatHex(bytes(24));
        try {
            Path next = saved.resolveSibling(SAVED + ".new");
            Files.deleteIfExists(next);
            Files.createFile(next, PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------")));
            Files.writeString(next, Json.write(Json.obj("username", name, "token", token)));
            Files.move(next, saved, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException | UnsupportedOperationException e) {
            System.err.println("standin core: cannot keep the sign-in: " + e.getMessage());
        }
    }

    private void forget() {
        user = null;
        try {
            Files.deleteIfExists(saved);
        } catch (IOException e) {
            System.err.println("standin core: cannot forget the sign-in: " + e.getMessage());
        }
    }

    private Map<String, Object> load() {
        try {
            if (!(Json.parse(Files.readString(saved)) instanceof Map<?, ?> m)) return null;
            if (!(m.get("username") instanceof String name) || !(m.get("token") instanceof String t) || t.isEmpty()) {
                return null;
            }
            return Json.obj(
                "username", name,
                "uuid", UUID.nameUUIDFromBytes(name.getBytes(StandardCharsets.UTF_8)).toString(),
                "permissions", Json.obj("admin", Boolean.FALSE));
        } catch (IOException | Json.ParseException e) {
            return null;
        }
    }

    /** A 64x64 skin: a face with hair, eyes and a hat band, and a plain body. */
    private static Map<String, Object> skin() {
        BufferedImage img = new BufferedImage(64, 64, BufferedImage.TYPE_INT_ARGB);
        fill(img, 0, 16, 64, 16, 0xff2f6f9f);
        fill(img, 0, 48, 64, 16, 0xff3b3b58);
        fill(img, 8, 8, 8, 8, 0xffd9a066);
        fill(img, 8, 8, 8, 2, 0xff5a3a1e);
        fill(img, 9, 12, 2, 1, 0xffffffff);
        fill(img, 13, 12, 2, 1, 0xffffffff);
        fill(img, 10, 12, 1, 1, 0xff3060c0);
        fill(img, 13, 12, 1, 1, 0xff3060c0);
        fill(img, 11, 14, 2, 1, 0xff8a4a3a);
        fill(img, 40, 8, 8, 1, 0xffb03030);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try {
            ImageIO.write(img, "png", out);
        } catch (IOException e) {
            return Json.obj("skin", null, "avatar", null, "cape", null, "model", "default");
        }
        String png = Base64.getEncoder().encodeToString(out.toByteArray());
        return Json.obj("skin", png, "avatar", null, "cape", null, "model", "default");
    }

    private static void fill(BufferedImage img, int x, int y, int w, int h, int argb) {
        for (int j = y; j < y + h; j++) for (int i = x; i < x + w; i++) img.setRGB(i, j, argb);
    }

    private static byte[] bytes(int n) {
        byte[] b = new byte[n];
        RANDOM.nextBytes(b);
        return b;
    }

    private static String env(String name, String fallback) {
        String v = System.getenv(name);
        return v == null || v.isEmpty() ? fallback : v;
    }

    private static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}

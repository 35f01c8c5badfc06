package net.halvoren.standin;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.time.Duration;
import java.time.Instant;
import java.util.Base64;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.imageio.ImageIO;

/**
 * The personal cabinet's gifts as the demo offers them: one of every state ("available" for the
 * toasts, the reminders and the account page, "claimed", "cooldown" ending about three minutes and
 * about thirty hours after the start, "locked" until the e-mail is confirmed), their pictures as
 * small "data:" PNG addresses, and claims that succeed into "claimed" or a cooldown, refuse a
 * sold-out gift with a message, and refuse the locked one with "email". A cooldown that has run
 * out reads as "available" again. Times are the core's clock, as ISO text.
 */
final class DemoGifts {
    private static final String PICTURES = "https://halvoren.example/gifts/";

    /** One gift; `state` and `nextAt` change by claims, the rest is fixed. */
    private static final class Gift {
        final String id;
        final String title;
        final String text;
        final String gives;
        final List<Object> where;
        final String kind;
        final long cooldownHours;
        final int colour;
        String state;
        String why;
        String message;
        Instant nextAt;

        Gift(String id, String title, String text, String gives, List<Object> where, String kind, long cooldownHours, int colour, String state) {
            this.id = id;
            this.title = title;
            this.text = text;
            this.gives = gives;
            this.where = where;
            this.kind = kind;
            this.cooldownHours = cooldownHours;
            this.colour = colour;
            this.state = state;
        }
    }

    private final Map<String, Gift> gifts = new LinkedHashMap<>();
    /** The page's language, for the core's own sentence around a claimed gift's name. */
    private final DemoLocale locale;
    /** Whether the signed-in player's e-mail is confirmed (DemoAccounts answers it): the e-mail gift opens then. */
    static volatile java.util.function.BooleanSupplier mailConfirmed = () -> false;

    private DemoGifts(DemoLocale locale) {
        this.locale = locale;
        Instant start = Instant.now();
        add(new Gift("daily", "Ежедневный сундук", "Заходи каждый день", "3 ключа", Json.list("launcher_toast", "launcher_account"), null, 24, 0xe0a030, "available"));
        add(new Gift("vote", "Голос за сервер", "Проголосуй в рейтинге", "100 монет", Json.list("launcher_reminder"), "vote", 0, 0x40a0e0, "available"));
        add(new Gift("starter", "Набор новичка", "Инструменты и еда", "Железный набор", Json.list("launcher_account"), null, 0, 0x60c060, "available"));
        add(new Gift("welcome", "Приветственный подарок", "Спасибо, что с нами", "Плащ первопроходца", Json.list("launcher_account"), null, 0, 0xa070d0, "claimed"));
        Gift weekly = add(new Gift("weekly", "Недельная награда", "Раз в неделю", "5 ключей", Json.list("launcher_account", "launcher_reminder"), "event", 168, 0xd05050, "cooldown"));
        weekly.nextAt = start.plus(Duration.ofMinutes(3));
        Gift season = add(new Gift("season", "Сезонный сундук", "Открывается раз в сезон", "Редкий питомец", Json.list("launcher_account"), null, 0, 0x30b0a0, "cooldown"));
        season.nextAt = start.plus(Duration.ofHours(30));
        Gift mail = add(new Gift("mail", "Подарок за почту", "Подтверди почту и забери", "50 монет", Json.list("launcher_account", "launcher_reminder"), "info", 0, 0x8080a0, "locked"));
        mail.why = "email";
        mail.message = "Сначала подтверди почту в лаунчере";
        add(new Gift("limited", "Ограниченный набор", "Пока не разобрали", "Алмазный меч", Json.list("launcher_account"), null, 0, 0xf0d040, "available"));
    }

    private Gift add(Gift g) {
        gifts.put(g.id, g);
        return g;
    }

    static void register(Map<String, Methods.Method> table, String dataDir) {
        DemoGifts demo = new DemoGifts(new DemoLocale(dataDir));
        table.put("lk.gifts", (p, s) -> demo.list());
        table.put("lk.image", (p, s) -> demo.picture(p.get("url")));
        table.put("lk.giftClaim", (p, s) -> demo.claim(String.valueOf(p.get("id"))));
    }

    private synchronized Map<String, Object> list() {
        Instant now = Instant.now();
        List<Object> out = Json.list();
        for (Gift g : gifts.values()) {
            if ("cooldown".equals(g.state) && g.nextAt != null && !now.isBefore(g.nextAt)) {
                g.state = "available";
                g.nextAt = null;
            }
            if ("locked".equals(g.state) && "email".equals(g.why) && mailConfirmed.getAsBoolean()) {
                g.state = "available";
                g.why = null;
                g.message = null;
            }
            Map<String, Object> m = Json.obj(
                "id", g.id, "title", g.title, "text", g.text, "gives", g.gives,
                "image", PICTURES + g.id + ".png", "where", g.where, "state", g.state);
            if (g.kind != null) m.put("kind", g.kind);
            if (g.why != null) m.put("why", g.why);
            if (g.nextAt != null) m.put("nextAt", g.nextAt.toString());
            if (g.message != null) m.put("message", g.message);
            out.add(m);
        }
        return Json.obj("ok", Boolean.TRUE, "value", Json.obj("now", now.toString(), "gifts", out));
    }

    private synchronized Map<String, Object> claim(String id) {
        Gift g = gifts.get(id);
        if (g == null) return Json.obj("ok", Boolean.FALSE, "code", "not_found", "message", "Такого подарка нет");
        if ("locked".equals(g.state) && "email".equals(g.why)) {
            return Json.obj("ok", Boolean.FALSE, "code", "email", "message", "Подтверди почту, чтобы забрать подарок", "state", "locked");
        }
        if ("locked".equals(g.state)) return Json.obj("ok", Boolean.FALSE, "code", g.why, "message", g.message, "state", "locked");
        if ("claimed".equals(g.state)) return Json.obj("ok", Boolean.FALSE, "code", "claimed", "state", "claimed");
        if ("cooldown".equals(g.state)) {
            return Json.obj("ok", Boolean.FALSE, "code", "cooldown", "state", "cooldown", "nextAt", g.nextAt == null ? null : g.nextAt.toString());
        }
        if ("limited".equals(g.id)) {
            g.state = "locked";
            g.why = "sold_out";
            g.message = "Наборы закончились, следи за новостями";
            return Json.obj("ok", Boolean.FALSE, "code", g.why, "message", g.message, "state", g.state);
        }
        if (g.cooldownHours > 0) {
            g.state = "cooldown";
            g.nextAt = Instant.now().plus(Duration.ofHours(g.cooldownHours));
        } else {
            g.state = "claimed";
        }
        Map<String, Object> value = Json.obj("state", g.state, "message", locale.say("Подарок «" + g.title + "» получен", "Gift «" + g.title + "» claimed"), "given", Json.list(g.gives));
        if (g.nextAt != null) value.put("nextAt", g.nextAt.toString());
        return Json.obj("ok", Boolean.TRUE, "value", value);
    }

    private synchronized String picture(Object url) throws Methods.Failure {
        if (url instanceof String u && u.startsWith(PICTURES) && u.endsWith(".png")) {
            Gift g = gifts.get(u.substring(PICTURES.length(), u.length() - 4));
            if (g != null) return "data:image/png;base64," + Base64.getEncoder().encodeToString(chest(g.colour));
        }
        throw new Methods.Failure("lk.notFound");
    }

    /** A 16 x 16 chest in the gift's colour: a lid, a band and a lock. */
    private static byte[] chest(int colour) throws Methods.Failure {
        BufferedImage img = new BufferedImage(16, 16, BufferedImage.TYPE_INT_ARGB);
        int dark = (colour >> 1) & 0x7f7f7f;
        for (int y = 3; y < 14; y++) {
            for (int x = 1; x < 15; x++) {
                boolean edge = x == 1 || x == 14 || y == 3 || y == 13 || y == 7;
                img.setRGB(x, y, 0xff000000 | (edge ? dark : colour));
            }
        }
        for (int y = 6; y < 10; y++) for (int x = 7; x < 9; x++) img.setRGB(x, y, 0xfff0f0f0);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try {
            ImageIO.write(img, "png", out);
        } catch (IOException e) {
            throw new Methods.Failure("lk.notFound");
        }
        return out.toByteArray();
    }
}
